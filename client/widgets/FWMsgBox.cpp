/*
 * A frameless modal message box. It shows a title bar, an optional stock icon, a plain-text label
 * and one push button per bit of a mask. Each button stores its kind in a dynamic property, which
 * a click passes to done() and so becomes exec's return value. An optional default button takes
 * focus and can count seconds down as " (n)" on its text, clicking itself at zero. Before showing,
 * fitToContent sizes the box to its content up to a width limit, wrapping the text beyond it. The
 * static helpers build, configure and exec a box in one call.
 */
#include "FWMsgBox.h"

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

#include <platform/QtWin.h>
#include <platform/StockIcons.h>

#include "StandardTitleBar.h"
#include "ui_FWMsgBox.h"

namespace {

// Dynamic property names: the first holds a button's kind, the second the number last appended to
// its text.
const char kStandardButton[] = "StandardButton";
const char kLastSecond[] = "LastSecond";

// Lets the layouts from w up to its window take in a change of w now, not
// at the next posted layout request, so that the window's hints see it.
void ActivateUpwards(QWidget* w) {
  // Stops at the first window, so layouts of any parent window are left alone.
  for (; w != nullptr; w = w->parentWidget()) {
    if (w->layout() != nullptr) w->layout()->activate();
    if (w->isWindow()) break;
  }
}

}  // namespace

FWMsgBox::FWMsgBox(QWidget* parent, const QString& title, const QString& text, int buttons)
    : QNoNCDialog(parent, Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowSystemMenuHint), ui(new Ui::FWMsgBox) {
  setTitleBar(new StandardTitleBar(this, TitleBar::CloseFlag), true);
  auto* central = new QWidget(this);
  ui->setupUi(central);
  setCentralWidget(central, true);
  ui->FWMsg_label->setContentsMargins(2, 0, 0, 0);
  // Messages embed what boxes report (their names); as plain text the label
  // holds no link that a click could open and draws no picture.
  ui->FWMsg_label->setTextFormat(Qt::PlainText);
  ui->checkBox->hide();
  ui->FWMsg_label->setText(text);
  setWindowTitle(title);
  adjustSize();
  addButtons(buttons);
  // Empty text hides the check box and sets the trailing space to expanding, centring the buttons.
  setCheckBox(QString(), false);
  m_remaining = 0;
  connect(&m_countDown, &QTimer::timeout, this, &FWMsgBox::slot_countDown);
}

FWMsgBox::~FWMsgBox() { delete ui; }

// Any other type hides the icon label; the four known types use the stock Windows icons.
void FWMsgBox::setIconType(int type) {
  LPCWSTR id = nullptr;
  switch (type) {
    case Information: id = IDI_INFORMATION; break;
    case Warning: id = IDI_WARNING; break;
    case Error: id = IDI_ERROR; break;
    case Question: id = IDI_QUESTION; break;
    default: break;
  }
  ui->FWMsg_icon->setVisible(id != nullptr);
  if (id != nullptr) ui->FWMsg_icon->setPixmap(QtWin::fromHICON(LoadIconW(nullptr, id)));
}

void FWMsgBox::setCheckBox(const QString& text, bool checked) {
  ui->checkBox->setVisible(!text.isEmpty());
  ui->checkBox->setText(text);
  ui->checkBox->setChecked(checked);
  // Without a check box the buttons sit centred between two expanding spaces.
  ui->trailingSpacer->changeSize(0, 0, text.isEmpty() ? QSizePolicy::Expanding : QSizePolicy::Minimum,
                                 QSizePolicy::Minimum);
  ui->frameBtnLayout->invalidate();
}

// Tests each of the 32 bits from low to high, so buttons appear in the order of their bit values;
// addButton ignores unknown bits.
void FWMsgBox::addButtons(int mask) {
  for (int bit = 0; bit < 32; ++bit) {
    const unsigned value = 1u << bit;
    if (static_cast<unsigned>(mask) & value) addButton(static_cast<int>(value));
  }
}

void FWMsgBox::addButton(int kind) {
  QString text;
  switch (kind) {
    case Ok: text = tr("Ok"); break;
    case Yes: text = tr("Yes"); break;
    case No: text = tr("No"); break;
    case Close: text = tr("Close"); break;
    case Cancel: text = tr("Cancel"); break;
    default: return;
  }
  auto* button = new QPushButton(this);
  button->setText(text);
  button->setProperty(kStandardButton, kind);
  ui->buttonRow->addWidget(button);
  connect(button, &QPushButton::clicked, this, &FWMsgBox::slot_btnClicked);
}

void FWMsgBox::setDefaultButton(int kind, int seconds) { setDefaultButton(button(kind), seconds); }

// Strips the countdown suffix from the previous default button, then restarts. Negative seconds
// give no countdown. With 0, the timer still starts and its first tick clicks the button.
void FWMsgBox::setDefaultButton(QAbstractButton* button, int seconds) {
  if (m_defaultButton) updateCountDownText(m_defaultButton, -1);
  m_defaultButton = button;
  if (m_defaultButton) m_defaultButton->setFocus();
  m_countDown.stop();
  m_remaining = seconds;
  if (!m_defaultButton || seconds < 0) return;
  m_countDown.start(m_countDownInterval);
  updateCountDownText(m_defaultButton, seconds);
}

QAbstractButton* FWMsgBox::button(int kind) const {
  // Kind 0 means "no button", so setDefaultButton(0, …) leaves no default.
  if (kind == 0) return nullptr;
  for (QWidget* widget : buttons()) {
    const QVariant value = widget->property(kStandardButton);
    if (value.isValid() && value.toInt() == kind) return qobject_cast<QAbstractButton*>(widget);
  }
  return nullptr;
}

QList<QWidget*> FWMsgBox::buttons() const {
  QList<QWidget*> list;
  for (int i = 0; i < ui->buttonRow->count(); ++i) list << ui->buttonRow->itemAt(i)->widget();
  return list;
}

int FWMsgBox::standardButton(QAbstractButton* button) const {
  // A button that is not in the row maps to 0.
  if (!buttons().contains(button)) return 0;
  return button->property(kStandardButton).toInt();
}

void FWMsgBox::slot_btnClicked() {
  auto* clicked = qobject_cast<QAbstractButton*>(sender());
  if (!clicked) return;
  emit buttonClicked(this, clicked);
  // exec returns the kind of the clicked button, e.g. Yes for the Yes button.
  done(standardButton(clicked));
}

// From 3, the ticks give 2, 1, 0. At 0 the timer stops, the suffix is removed and the default
// button clicks itself.
void FWMsgBox::slot_countDown() {
  if (m_remaining > 0) --m_remaining;
  if (m_remaining <= 0) m_countDown.stop();
  if (!m_defaultButton) return;
  updateCountDownText(m_defaultButton, m_remaining);
  if (m_remaining <= 0) m_defaultButton->click();
}

// Enter clicks the focused button, or else the default button. With neither, nothing happens and
// the box stays open.
void FWMsgBox::accept() {
  if (auto* focused = qobject_cast<QAbstractButton*>(focusWidget())) {
    focused->click();
    return;
  }
  if (m_defaultButton) m_defaultButton->click();
}

// Escape clicks the only button when there is just one; otherwise it tries Cancel, then Close,
// then No.
void FWMsgBox::reject() {
  const QList<QWidget*> row = buttons();
  QAbstractButton* target = row.size() == 1 ? qobject_cast<QAbstractButton*>(row.front()) : nullptr;
  for (int kind : {Cancel, Close, No}) {
    if (target) break;
    target = button(kind);
  }
  // No way out: the box stays open until one of its buttons is clicked.
  if (target) target->click();
}

// The base class turns a close into reject(), so the title bar's close button behaves like Escape.
void FWMsgBox::closeEvent(QCloseEvent* event) { QNoNCDialog::closeEvent(event); }

void FWMsgBox::showEvent(QShowEvent* event) {
  fitToContent();
  QNoNCDialog::showEvent(event);
}

// The limit is min(600, half the available width of the screen under the cursor): 1366 gives 600,
// 1000 gives 500. It first measures the content with the label unwrapped and no title minimum,
// then with the title at its hint. When that exceeds the limit, the label wraps only if the
// content alone is too wide, and the title gives up the excess. Example: limit 600, content 500,
// title hint 700, total 720 gives no wrap and a title minimum of 580.
void FWMsgBox::fitToContent() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const int limit = std::min(600, screen != nullptr ? screen->availableGeometry().width() / 2 : 600);
  QLayout* box = layout();
  ui->FWMsg_label->setWordWrap(false);
  QWidget* bar = titleBar();
  auto barAtLeast = [&](int width) {
    if (bar == nullptr) return;
    bar->setMinimumWidth(width);
    ActivateUpwards(bar);
  };
  barAtLeast(0);
  ActivateUpwards(ui->FWMsg_label);
  const int contentWidth = box->totalMinimumSize().width();
  // The title counts whole too: a box narrower than its title would cut it.
  // Only beyond the limit does the title give way (it then ends in "…").
  const int titleHint = bar != nullptr ? bar->sizeHint().width() : 0;
  barAtLeast(titleHint);
  int width = box->totalMinimumSize().width();
  if (width > limit) {
    if (contentWidth > limit) ui->FWMsg_label->setWordWrap(true);
    barAtLeast(std::max(0, titleHint - (width - limit)));
    ActivateUpwards(ui->FWMsg_label);
    width = limit;
  }
  box->activate();
  // Once the label wraps, the height comes from height-for-width at the chosen width.
  const int height = box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalMinimumSize().height();
  setFixedSize(width, height);
  // A relayout still queued would undo the fixed size.
  QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

// Removes the suffix recorded in the property, then appends the new one when n > 0. "Ok (3)" with
// n=2 becomes "Ok (2)"; n of 0 or -1 leaves "Ok" and records that no suffix is present.
void FWMsgBox::updateCountDownText(QAbstractButton* button, int n) {
  if (!button) return;
  const int old = button->property(kLastSecond).toInt();
  const QString suffix = old > 0 ? QStringLiteral(" (%1)").arg(old) : QString();
  QString text = button->text();
  if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
  button->setProperty(kLastSecond, n);
  if (n > 0) text += QStringLiteral(" (%1)").arg(n);
  button->setText(text);
}

int FWMsgBox::showMessageBox(QWidget* parent, int iconType, const QString& title, const QString& text, int buttons,
                             int defaultButton, int seconds) {
  // Lives on the stack; exec blocks until done(), returning the clicked button's kind.
  FWMsgBox box(parent, title, text, buttons);
  box.setIconType(iconType);
  box.setDefaultButton(defaultButton, seconds);
  return box.exec();
}

int FWMsgBox::information(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton,
                          int seconds) {
  return showMessageBox(parent, Information, title, text, buttons, defaultButton, seconds);
}

int FWMsgBox::question(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton,
                       int seconds) {
  return showMessageBox(parent, Question, title, text, buttons, defaultButton, seconds);
}
