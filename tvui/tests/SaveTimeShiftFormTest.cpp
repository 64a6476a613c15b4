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
#include "MultiLangInfo.h"
#include "SaveTimeShiftForm.h"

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

}  // namespace
