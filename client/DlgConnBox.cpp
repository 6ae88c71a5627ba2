#include "DlgConnBox.h"

#include <QLayout>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "App.h"
#include "BoxNameText.h"
#include "FWMsgBox.h"
#include "ReasonText.h"
#include "StandardTitleBar.h"
#include "ui_DlgConnBox.h"

using namespace CORVANESDK;

DlgConnBox::DlgConnBox(const MEETING_BOX_INFO& box, QWidget* parent)
    : QNoNCDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint),
      ui(new Ui::DlgConnBox),
      m_box(box) {
  auto* bar = new StandardTitleBar(this, TitleBar::CloseFlag);
  setTitleBar(bar, true);
  auto* content = new QWidget(this);
  ui->setupUi(content);
  setCentralWidget(content, true);
  QAbstractButton* close = bar->titleButton(TitleBar::CloseFlag);
  if (close) {
    disconnect(close, nullptr, this, nullptr);
    connect(close, &QAbstractButton::clicked, this, &DlgConnBox::slot_close);
  }
  connect(ui->reConnBtn, &QAbstractButton::clicked, this, &DlgConnBox::slot_reconn);
  connect(ui->exitBtn, &QAbstractButton::clicked, this, &DlgConnBox::slot_close);
  connect(ui->sureBtn, &QAbstractButton::clicked, this, &DlgConnBox::slot_sure);
  connect(&CTransCtrlCallBackImpl::instance(), &CTransCtrlCallBackImpl::ss_netNfy, this, &DlgConnBox::slot_netNfy);
  showConnecting();
  QTimer::singleShot(100, this, &DlgConnBox::slot_reconn);
}

DlgConnBox::~DlgConnBox() { delete ui; }

void DlgConnBox::showConnecting() {
  ui->progressBar->show();
  ui->reConnBtn->hide();
  ui->exitBtn->hide();
  ui->labInfo->setTextWithPart(tr("%1 - connecting, please wait..."), boxNameText(m_box.dispName), nameHintWidth());
  titleBar()->setTitleText(tr("connecting..."));
  ui->stackedWidget->setCurrentWidget(ui->page_connecting);
  fitToPage();
}

void DlgConnBox::fitToPage() {
  // The new texts reach the dialog's size hint only once the layouts between
  // them and the dialog have taken them in, which Qt leaves to posted
  // events; without this the dialog kept the size of the page before and cut
  // a longer title.
  for (QWidget* changed : {static_cast<QWidget*>(titleBar()), ui->stackedWidget->currentWidget()}) {
    for (QWidget* w = changed; w != nullptr; w = w->parentWidget()) {
      if (w->layout() != nullptr) w->layout()->activate();
      if (w == this) break;
    }
  }
  adjustSize();
  // Grown to the right or downwards, the dialog stays on its screen.
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect room = screen->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveRight(std::min(frame.right(), room.right()));
  frame.moveBottom(std::min(frame.bottom(), room.bottom()));
  frame.moveLeft(std::max(frame.left(), room.left()));
  frame.moveTop(std::max(frame.top(), room.top()));
  if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

int DlgConnBox::nameHintWidth() const {
  // About 32 Latin letters: a longer name is cut in its middle rather than
  // widening the dialog (its tool tip holds it whole).
  ui->labInfo->ensurePolished();  // the style sheet's font
  return 32 * ui->labInfo->fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

void DlgConnBox::slot_reconn() {
  showConnecting();
  BOX_INFO box;
  MeetingBoxToBoxInfo(m_box, box);
  GetTransCtrlEngine().connectBox(box);
}

void DlgConnBox::slot_sure() {
  const QString code = ui->codeEdit->text();
  if (code.isEmpty()) {
    FWMsgBox::information(this, tr("Tips"), tr("connect code can't be empty!"), FWMsgBox::Ok, FWMsgBox::Ok, -1);
    return;
  }
  ui->stackedWidget->setCurrentWidget(ui->page_connecting);
  GetTransCtrlEngine().checkConnect(code.toUtf8().constData());
}

void DlgConnBox::slot_close() {
  // One question at a time: Escape pressed while it is open comes back here.
  if (m_closing) return;
  const int state = GetTransCtrlEngine().getState();
  if (state >= CVSTATE_CONNECTING && state <= CVSTATE_WAIT_CONNCODE) {
    m_closing = true;
    const int answer = FWMsgBox::question(this, tr("Tips"), tr("you are connecting box, do you still want to close?"),
                                          FWMsgBox::Yes | FWMsgBox::No, FWMsgBox::Yes, -1);
    m_closing = false;
    if (answer != FWMsgBox::Yes) return;
    if (state == CVSTATE_WAIT_CONNCODE)
      GetTransCtrlEngine().cancelConnect();
    else
      GetTransCtrlEngine().disconnectBox();
  }
  done(0);
}

void DlgConnBox::reject() { slot_close(); }

void DlgConnBox::slot_netNfy(NET_NOTIFY nty, QMap<QString, QString> params) {
  switch (nty) {
    case CVNTY_NEED_UPDATE:
    case CVNTY_CONNECTED:
      saveLastBox();
      done(0);
      return;
    case CVNTY_NEED_CONNCODE:
      saveLastBox();
      titleBar()->setTitleText(tr("Please enter the connection code shown below the TV screen!"));
      ui->stackedWidget->setCurrentWidget(ui->page_inputcode);
      ui->codeEdit->setFocus();
      fitToPage();
      return;
    case CVNTY_ENC_PARAM_CHANGED:
      return;
    case CVNTY_CONNCODE_FAILED:
      ui->codeEdit->clear();
      m_autoClose = false;
      break;
    default:
      break;
  }
  showFailure(nty, params);
}

void DlgConnBox::showFailure(NET_NOTIFY nty, const QMap<QString, QString>& params) {
  ui->progressBar->hide();
  ui->reConnBtn->show();
  ui->exitBtn->show();
  const QString reason = params.contains(QStringLiteral("Reason"))
                             ? shareFailReasonText(params.value(QStringLiteral("Reason")).toInt())
                             : sdkErrorText(nty);
  // The reason goes in now and the name as the part that may be cut: "%1"
  // survives the two-argument arg, which replaces both in one pass.
  ui->fail_label->setTextWithPart(tr("connect with %1 fail(%2)").arg(QStringLiteral("%1"), reason),
                                  boxNameText(m_box.dispName), nameHintWidth());
  titleBar()->setTitleText(tr("connect fail!"));
  ui->stackedWidget->setCurrentWidget(ui->page_fail);
  fitToPage();
  if (m_autoClose) ui->exitBtn->click();
}

void DlgConnBox::saveLastBox() {
  MEETING_BOX_INFO box;
  BoxInfoToMeetingBox(GetTransCtrlEngine().getCurBox(), box);
  if (box.dispName == box.ip)
    theApp.saveLastUserAddIp(box.ip);
  else
    theApp.saveLastBoxInfo(box.boxID);
}
