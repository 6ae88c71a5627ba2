#include "BoxListItem.h"

#include <QPainter>
#include <QStyleOption>

#include "BoxNameText.h"
#include "ui_BoxListItem.h"

BoxListItem::BoxListItem(const CORVANESDK::MEETING_BOX_INFO& box, QWidget* parent)
    : QFrame(parent), ui(new Ui::BoxListItem), m_box(box) {
  ui->setupUi(this);
  setAttribute(Qt::WA_TranslucentBackground);
  // The name is whatever the box answered to the search: shown as plain
  // text, and cut in its middle where the tile is too narrow (rooms of one
  // building often differ only at the end of their names), so that a long
  // name never pushes the "enter" link out of the list.
  ui->name_label->setElideMode(Qt::ElideMiddle);
  ui->name_label->setText(boxNameText(box.dispName));
  ui->enter_label->setText(QStringLiteral("<a style='color:white;' href='%1'>%2</a>").arg(1).arg(tr("enter")));
  ui->enter_label->hide();
  connect(ui->enter_label, &QLabel::linkActivated, this, &BoxListItem::slot_clickedLinkSlot);
}

BoxListItem::~BoxListItem() { delete ui; }

void BoxListItem::setHovered(bool hovered) {
  m_hovered = hovered;
  ui->enter_label->setVisible(hovered);
}

void BoxListItem::slot_clickedLinkSlot(const QString&) { emit s_clicked(m_box); }

void BoxListItem::enterEvent(QEvent* event) {
  setHovered(true);
  QFrame::enterEvent(event);
}

void BoxListItem::leaveEvent(QEvent* event) {
  setHovered(false);
  QFrame::leaveEvent(event);
}

void BoxListItem::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
