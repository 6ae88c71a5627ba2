// The box search page: searches, lists the boxes that answer and turns a
// click on a tile or a typed address into a box to connect to.
#pragma once

#include <QList>
#include <QWidget>

#include "CorvaneSDK.h"

namespace Ui {
class BoxListWnd;
}

class BoxListWnd : public QWidget {
  Q_OBJECT

 public:
  // Tiles one search lists at most. Any machine on the network may answer a
  // search, as often and under as many box ids as it likes; a real site has
  // a few boxes.
  static constexpr int kMaxBoxesPerSearch = 256;

  explicit BoxListWnd(QWidget* parent = nullptr);
  ~BoxListWnd() override;

  bool hasBox(const QString& boxId) const;
  const QList<CORVANESDK::MEETING_BOX_INFO>& boxes() const { return m_boxes; }
  // How long a search keeps refresh and manual entry disabled; tests shorten it.
  void setAllowClickDelayForTest(int ms) { m_allowClickDelayMs = ms; }

 signals:
  void s_connectBox(CORVANESDK::MEETING_BOX_INFO box);

 public slots:
  void slot_search();
  void slot_refresh();
  void slot_userAdd();
  void slot_join(const CORVANESDK::MEETING_BOX_INFO& box);
  void slot_enter(const CORVANESDK::MEETING_BOX_INFO& box);
  void slot_allowClick();

 private:
  void setControlsEnabled(bool enabled);
  // An answer with a box id is that box; one without is keyed by its sender.
  bool isListed(const CORVANESDK::MEETING_BOX_INFO& box) const;

  Ui::BoxListWnd* ui;
  QList<CORVANESDK::MEETING_BOX_INFO> m_boxes;
  // The current search has dropped an answer for want of room (logged once).
  bool m_listFull = false;
  int m_allowClickDelayMs = 1000;
};
