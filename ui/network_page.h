// The Network page (template 114) and the scan dialog (template 154).
//
// The page lists the remote stations of the current adapter's station table
// with their data rates; the monitor rebuilds the list (refreshStationList)
// at the end of every analysis and of every polling cycle. Scan empties the
// list, starts an analysis and shows the scan dialog until the monitor ends
// it.
#pragma once

#include <QDialog>

#include "ui/window.h"

namespace lc {

class NetworkPage final : public Page {
 public:
  explicit NetworkPage(QWidget* parent);
  ~NetworkPage() override;
  void initDialog() override;
  void scan();  // button 1062
  ListView* stationList() const { return list_; }

 private:
  ListView* list_;
};

// A modal dialog with a progress bar and no way for the user to close it:
// no close button, Escape and Enter do nothing. Only end() closes it.
class ScanDialog final : public QDialog {
 public:
  explicit ScanDialog(QWidget* owner);
  ~ScanDialog() override;
  ProgressBar* bar() const { return bar_; }
  void end(int result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}
  void accept() override {}

 private:
  ProgressBar* bar_;
  bool ending_ = false;
};

// Rebuilds the station list of the Network page from the station table of
// currentAdapter; nothing while the page does not exist.
void refreshStationList();
// Empties the Network page's list (the Security and Advanced pages do this
// before they restart the analysis); nothing while the page does not exist.
void clearStationList();

}  // namespace lc
