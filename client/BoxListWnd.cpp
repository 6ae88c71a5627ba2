/*
 * Runs the box search page: a search clears the list and starts the SDK's search, and each answer
 * then arrives through the callback object's s_boxJoin signal in slot_join, which drops repeats,
 * stops at kMaxBoxesPerSearch, adds a tile and shows the results page. A one-shot timer started by
 * each search enables refresh and manual entry again and, if nothing answered by then, shows the
 * no-data page. A tile click (queued) and a typed address that passes the check both end as
 * s_connectBox.
 */
#include "BoxListWnd.h"

#include <QRegExp>
#include <QStringList>
#include <QTimer>

#include "App.h"
#include "AppLog.h"
#include "BoxSearchCallBackImpl.h"
#include "FWMsgBox.h"
#include "ui_BoxListWnd.h"

using CORVANESDK::MEETING_BOX_INFO;

BoxListWnd::BoxListWnd(QWidget* parent) : QWidget(parent), ui(new Ui::BoxListWnd) {
  ui->setupUi(this);
  // Registered by name so the box can travel through the queued s_itemSelect connection below.
  qRegisterMetaType<MEETING_BOX_INFO>("MEETING_BOX_INFO");
  connect(ui->refresh, &QPushButton::clicked, this, &BoxListWnd::slot_refresh);
  connect(ui->reSearch, &QPushButton::clicked, this, &BoxListWnd::slot_search);
  connect(ui->btn_useradd, &QPushButton::clicked, this, &BoxListWnd::slot_userAdd);
  // Queued: the connection dialog that the click opens runs its own event
  // loop, in which a new search may delete the clicked tile; no tile may be
  // on the stack below it.
  connect(ui->boxListW, &BoxList::s_itemSelect, this, &BoxListWnd::slot_enter, Qt::QueuedConnection);
  connect(&CBoxSearchCallBackImpl::instance(), &CBoxSearchCallBackImpl::s_boxJoin, this, &BoxListWnd::slot_join);
  ui->stackedWidget->setCurrentWidget(ui->searching);
  // Stays off until the timer that slot_search starts reaches slot_allowClick.
  setControlsEnabled(false);
  const QString lastIp = theApp.lastUserAddIp();
  if (!lastIp.isEmpty()) ui->edit_ip->setText(lastIp);
}

BoxListWnd::~BoxListWnd() { delete ui; }

void BoxListWnd::setControlsEnabled(bool enabled) {
  ui->refresh->setEnabled(enabled);
  ui->btn_useradd->setEnabled(enabled);
}

void BoxListWnd::slot_search() {
  ui->boxListW->clearItems();
  m_boxes.clear();
  m_listFull = false;
  CORVANESDK::GetBoxSearchEngine().search();
  ui->stackedWidget->setCurrentWidget(ui->searching);
  setControlsEnabled(false);
  // With the default of 1000 ms, answers in the first second decide whether the no-data page
  // appears.
  QTimer::singleShot(m_allowClickDelayMs, this, &BoxListWnd::slot_allowClick);
}

void BoxListWnd::slot_refresh() { slot_search(); }

void BoxListWnd::slot_allowClick() {
  // Only an empty list switches pages; if any answer came, slot_join has already shown the
  // results.
  if (m_boxes.isEmpty()) ui->stackedWidget->setCurrentWidget(ui->search_nodata);
  setControlsEnabled(true);
}

bool BoxListWnd::hasBox(const QString& boxId) const {
  // An empty id never matches, so boxes without an id are told apart by isListed's address check
  // instead.
  if (boxId.isEmpty()) return false;
  for (const MEETING_BOX_INFO& box : m_boxes)
    if (box.boxID == boxId) return true;
  return false;
}

bool BoxListWnd::isListed(const MEETING_BOX_INFO& box) const {
  if (!box.boxID.isEmpty()) return hasBox(box.boxID);
  for (const MEETING_BOX_INFO& listed : m_boxes)
    if (listed.boxID.isEmpty() && listed.ip == box.ip) return true;
  return false;
}

void BoxListWnd::slot_join(const MEETING_BOX_INFO& box) {
  // The repeat check comes first, so a repeat that arrives while the list is full neither sets
  // m_listFull nor logs.
  if (isListed(box)) return;
  if (m_boxes.size() >= kMaxBoxesPerSearch) {
    if (!m_listFull)
      AppLogWar("box list full (%d boxes): further answers to this search are dropped", kMaxBoxesPerSearch);
    m_listFull = true;
    return;
  }
  m_boxes.append(box);
  ui->boxListW->addBoxItem(box);
  ui->stackedWidget->setCurrentWidget(ui->searchRst);
}

void BoxListWnd::slot_enter(const MEETING_BOX_INFO& box) { emit s_connectBox(box); }

void BoxListWnd::slot_userAdd() {
  const QString text = ui->edit_ip->text();
  if (text.isEmpty()) {
    FWMsgBox::information(this, tr("Tip"), tr("Please input the box IP!"), FWMsgBox::Ok, 0, -1);
    return;
  }
  // Each octet must be 0 to 255 in at most three digits, leading zeros allowed; exactMatch rejects
  // any extra text around the address.
  const QRegExp dotted(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
  if (!dotted.exactMatch(text)) {
    FWMsgBox::information(this, tr("Tip"), tr("Please input the correct box IP!"), FWMsgBox::Ok, 0, -1);
    return;
  }
  // "010" is ten to the user but eight to an address parser that reads a
  // leading zero as octal: the box gets the decimal reading.
  QStringList parts;
  for (const QString& part : text.split('.')) parts << QString::number(part.toInt(nullptr, 10));
  const QString ip = parts.join('.');
  MEETING_BOX_INFO box;
  box.ip = ip;
  // A typed address always uses port 5625 and shows the address as its name.
  box.port = 5625;
  box.dispName = ip;
  AppLogDbg("user link address:%s", qUtf8Printable(text));
  emit s_connectBox(box);
}
