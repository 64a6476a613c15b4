// The save-time-shift dialog: what it shows, and which of the two settings OK and closing
// change.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "../../tvengine/tests/EngineTestApplication.h"
#include "DVBSInfo.h"
#include "MainInfo.h"
#include "MultiLangInfo.h"
#include "SaveTimeShiftForm.h"
#include "TimeShiftInfo.h"
#include "WarningInfo.h"

#include <filesystem>
#include <fstream>

namespace {

class SaveTimeShiftDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineTestApplication();
    engine = std::make_unique<TDVBSInfo>(nullptr);
    TheCaptureInfo = engine.get();
    engine->OutputPath = "/rec/Arte_DVBS_20070315_203005.mpg";
    engine->SetTimeShiftNamedFile(true);
  }
  void TearDown() override {
    engine->SetTimeShiftNamedFile(true);
    engine.reset();
  }
  // Runs the dialog; the action works on the open form.
  bool Show(const std::function<void(TFormSaveTimeShift&)>& action) {
    QTimer::singleShot(0, [&] {
      ASSERT_NE(FormSaveTimeShift, nullptr);
      action(*FormSaveTimeShift);
    });
    return ShowSaveTimeShiftDialog(nullptr);
  }
  std::unique_ptr<TDVBSInfo> engine;
};

TEST_F(SaveTimeShiftDialog, OpensTickedWithTheBufferNameAndBuiltInCaptions) {
  EXPECT_FALSE(Show([](TFormSaveTimeShift& form) {
    EXPECT_TRUE(form.CheckBoxSaveOrNot->isChecked());
    EXPECT_EQ(form.EditFilename->text().toStdString(), "/rec/Arte_DVBS_20070315_203005.mpg");
    EXPECT_EQ(form.CheckBoxSaveOrNot->text().toStdString(), "CheckBoxSaveOrNot") << "no language key";
    EXPECT_EQ(form.LabelFileName->text().toStdString(), "File name:");
    EXPECT_EQ(form.windowTitle().toStdString(), "");
    EXPECT_EQ(form.size(), QSize(316, 154));
    form.reject();  // the system menu's close
  }));
  EXPECT_TRUE(engine->GetTimeShiftNamedFile()) << "closing changes nothing";
  EXPECT_EQ(engine->OutputPath, "/rec/Arte_DVBS_20070315_203005.mpg");
  EXPECT_EQ(FormSaveTimeShift, nullptr);
}

TEST_F(SaveTimeShiftDialog, OkTakesTheKeepFlagAndTheTypedName) {
  struct TCase {
    bool Untick;
    const char* Typed;
    bool Keep;
  };
  for (const TCase& c : {TCase{false, "/rec/Film.mpg", true}, TCase{true, "/rec/Other.mpg", false}}) {
    engine->SetTimeShiftNamedFile(true);
    engine->OutputPath = "/rec/buffer.mpg";
    EXPECT_TRUE(Show([&](TFormSaveTimeShift& form) {
      if (c.Untick) {
        form.CheckBoxSaveOrNot->click();
        EXPECT_FALSE(form.EditFilename->isEnabled());
        EXPECT_FALSE(form.LabelFileName->isEnabled());
        form.CheckBoxSaveOrNot->click();
        EXPECT_TRUE(form.EditFilename->isEnabled());
        form.CheckBoxSaveOrNot->click();
      }
      form.EditFilename->setText(c.Typed);
      form.BitBtnOK->click();
    }));
    EXPECT_EQ(engine->GetTimeShiftNamedFile(), c.Keep);
    EXPECT_EQ(engine->OutputPath, c.Typed) << "the name is taken also when unticked";
  }
}

// The warnings shown, the last memo line of each (the text).
class TWarningsSeen : public IWarningPresenter {
 public:
  explicit TWarningsSeen(std::vector<std::string>& seen) : seen_(seen) {}
  void ShowModal(const std::vector<QString>& memo) override { seen_.push_back(memo.empty() ? "" : memo.back().toStdString()); }
  void Close() override {}

 private:
  std::vector<std::string>& seen_;
};

// A name that a file or a folder already has is refused with a warning, and the dialog stays
// open with both settings as they were; another name is then taken.
TEST_F(SaveTimeShiftDialog, OkRefusesTheNameOfAnExistingFile) {
  const auto folder = std::filesystem::temp_directory_path() / ("save-time-shift-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "folder");
  const std::string existing = (folder / "Film.mpg").string();
  std::ofstream(existing) << "the user's film";
  std::vector<std::string> warnings;
  SetWarningAppModeSource([] { return 2; });  // the dialog, not the launcher's report
  auto saved = SetWarningPresenter(std::make_unique<TWarningsSeen>(warnings));
  engine->OutputPath = (folder / "buffer.mpg").string();
  const std::string free = (folder / "Free.mpg").string();
  EXPECT_TRUE(Show([&](TFormSaveTimeShift& form) {
    for (const std::string& taken : {existing, (folder / "folder").string()}) {
      form.EditFilename->setText(QString::fromStdString(taken));
      form.BitBtnOK->click();
      EXPECT_TRUE(form.isVisible()) << taken;
      EXPECT_EQ(engine->OutputPath, (folder / "buffer.mpg").string());
    }
    form.EditFilename->setText(QString::fromStdString(free));
    form.BitBtnOK->click();
  }));
  SetWarningPresenter(std::move(saved));
  EXPECT_EQ(warnings, (std::vector<std::string>{kTimeShiftNameTakenText, kTimeShiftNameTakenText}));
  EXPECT_EQ(engine->OutputPath, free);
  EXPECT_TRUE(engine->GetTimeShiftNamedFile());
  // Unticked, the name only names the buffer to delete: an existing file does not matter.
  EXPECT_TRUE(Show([&](TFormSaveTimeShift& form) {
    form.CheckBoxSaveOrNot->click();
    form.EditFilename->setText(QString::fromStdString(existing));
    form.BitBtnOK->click();
  }));
  EXPECT_FALSE(engine->GetTimeShiftNamedFile());
  std::filesystem::remove_all(folder);
}

// A name without a folder is a file of the recording folder, where the buffer lies, never
// of the program's working folder; there too an existing file refuses it. A name of blanks
// only is no name, as an empty one: the caller keeps the buffer under its own name.
TEST_F(SaveTimeShiftDialog, OkTakesABareNameInTheRecordingFolder) {
  const auto folder = std::filesystem::temp_directory_path() / ("save-time-shift-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Film.mpg") << "the user's film";
  const std::string recordFolder = folder.string() + "/";
  TheMainInfo = std::make_unique<TMainInfo>();
  TheMainInfo->RecordFolder = recordFolder;
  std::vector<std::string> warnings;
  SetWarningAppModeSource([] { return 2; });
  auto saved = SetWarningPresenter(std::make_unique<TWarningsSeen>(warnings));
  struct TCase {
    const char* Typed;
    std::string Taken;
  };
  for (const TCase& c : {TCase{"keep.mpg", recordFolder + "keep.mpg"}, TCase{"sub/keep.mpg", recordFolder + "sub/keep.mpg"},
                         TCase{"/elsewhere/keep.mpg", "/elsewhere/keep.mpg"}, TCase{"   ", ""}, TCase{"", ""}}) {
    SCOPED_TRACE(c.Typed);
    engine->OutputPath = recordFolder + "buffer.mpg";
    EXPECT_TRUE(Show([&](TFormSaveTimeShift& form) {
      form.EditFilename->setText(c.Typed);
      form.BitBtnOK->click();
    }));
    EXPECT_EQ(engine->OutputPath, c.Taken);
  }
  EXPECT_TRUE(warnings.empty());
  engine->OutputPath = recordFolder + "buffer.mpg";
  EXPECT_TRUE(Show([&](TFormSaveTimeShift& form) {
    form.EditFilename->setText("Film.mpg");
    form.BitBtnOK->click();
    EXPECT_TRUE(form.isVisible()) << "the film's name is refused";
    form.EditFilename->setText("Other.mpg");
    form.BitBtnOK->click();
  }));
  EXPECT_EQ(warnings, std::vector<std::string>{kTimeShiftNameTakenText});
  EXPECT_EQ(engine->OutputPath, recordFolder + "Other.mpg");
  SetWarningPresenter(std::move(saved));
  TheMainInfo.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
