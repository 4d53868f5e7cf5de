// Help by numeric context in the program's help file.
#pragma once

#include <QPointer>
#include <QString>

#include <vector>

#include <QDialog>
class QLabel;

namespace tarvel::ui {

inline const QString kHelpFile = QStringLiteral("OSTRELAM7.HLP");
// The context of the main window, which "&Ayuda" opens.
inline constexpr int kMainHelpContext = 2000;

class HelpService {
 public:
  virtual ~HelpService() = default;
  virtual void showHelp(int context) = 0;
};

// The service in use; never null (a HelpWindowService until the program or a
// test sets one). setHelp returns the previous one; nullptr restores the default.
HelpService& help();
HelpService* setHelp(HelpService* service);

// Shows the context in a small help window of its own (one window, reused).
class HelpWindowService : public HelpService {
 public:
  ~HelpWindowService() override;
  void showHelp(int context) override;
  QDialog* window() const { return window_; }

 private:
  QPointer<QDialog> window_;
  QLabel* label_ = nullptr;
};

// Records the contexts asked for and shows nothing; installs itself while it lives.
class RecordingHelp : public HelpService {
 public:
  RecordingHelp();
  ~RecordingHelp() override;
  void showHelp(int context) override { contexts_.push_back(context); }
  const std::vector<int>& contexts() const { return contexts_; }
  int last() const { return contexts_.empty() ? -1 : contexts_.back(); }

 private:
  std::vector<int> contexts_;
  HelpService* previous_ = nullptr;
};

}  // namespace tarvel::ui
