// A QThread that names its system thread after the object, with hooks that run
// on the new thread around its event loop.
#pragma once

#include <QThread>

class QNamedThread : public QThread {
  Q_OBJECT

 public:
  explicit QNamedThread(QObject* parent = nullptr);

  // QThread::wait without limit, after which everything the thread did is
  // seen by the caller, as a join promises.
  void waitForEnd();

 protected:
  void run() override;
  virtual void onThreadBegin();
  virtual void onThreadEnd();
  void applyThreadName();
};

// Names the calling thread for debuggers and process listings.
void SetThreadName(const char* name);
