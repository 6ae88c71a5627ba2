/*
 * Shows the about dialog: the product name, its icon and the application's version inside a
 * frameless dialog with its own title bar. instance hands out one dialog at a time, kept in a
 * guarded static pointer.
 */
#include "DlgAbout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include "App.h"
#include "AppIconPath.h"
#include "ScreenScale.h"
#include "StandardTitleBar.h"
#include "ui_DlgAbout.h"

DlgAbout* DlgAbout::instance(QWidget* parent) {
  // The parent owns the dialog; once it has deleted it, the next call makes
  // a new one instead of handing out a dangling pointer.
  static QPointer<DlgAbout> dialog;
  // The parent passed to later calls is ignored while the first dialog still lives.
  if (dialog.isNull()) dialog = new DlgAbout(parent);
  return dialog;
}

DlgAbout::DlgAbout(QWidget* parent)
    : QNoNCDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint), ui(new Ui::DlgAbout) {
  auto* central = new QWidget(this);
  ui->setupUi(central);

  auto* bar = new StandardTitleBar(this, 1);
  setTitleBar(bar, true);
  setCentralWidget(central, true);

  // Translated in the CApp context, so the name matches the one the application's translation
  // gives.
  const QString product = QCoreApplication::translate("CApp", "Corvane");
  setWindowTitle(tr("About ") + product);
  bar->setTitleText(windowTitle());
  // Both sides follow the screen scale factor, for example 316 by 225 at a factor of 1.
  setFixedSize(static_cast<int>(316 * screenScale()), static_cast<int>(225 * screenScale()));
  connect(ui->btnOk, &QPushButton::clicked, this, &QWidget::close);
  ui->lbPic->setPixmap(
      QPixmap(AppIconPath(0)).scaled(96, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  ui->lbProductName->setText(product);
  ui->lbVer->setText(tr("Version: ") + theApp.appVersion());
}

DlgAbout::~DlgAbout() { delete ui; }

QLabel* DlgAbout::productName() const { return ui->lbProductName; }
QLabel* DlgAbout::versionLabel() const { return ui->lbVer; }
QPushButton* DlgAbout::okButton() const { return ui->btnOk; }
