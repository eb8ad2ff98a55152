// The GTK file dialog under Xvfb: with no desktop portal here the chooser is
// GTK's own dialog, worked through its own interface as a user would.
#include "shell/gtk_file_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace tovra {
namespace {

using Answers = std::vector<std::optional<std::string>>;

// Serves the loop until `done` holds, at most 10 s.
template <class Done>
bool spinUntil(Done done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Serves the loop for a moment, for what must not arrive.
void spinAWhile() {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

// The chooser on screen under that title, once it is shown.
GtkWidget* shownChooser(const std::string& title) {
  GtkWidget* found = nullptr;
  spinUntil([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
      GtkWidget* widget = GTK_WIDGET(w->data);
      const char* t = gtk_window_get_title(GTK_WINDOW(widget));
      if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget) && t && title == t) found = widget;
    }
    g_list_free(all);
    return found != nullptr;
  });
  return found;
}

struct GtkFileDialogTest : ::testing::Test {
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(window);
  }
  GtkWidget* window = nullptr;
  std::shared_ptr<int> life = std::make_shared<int>(0);
  test::TempDir dir;
};

TEST_F(GtkFileDialogTest, ASaveOffersTheNameAndFilterAndGivesThePathChosen) {
  const FileDialog save{FileDialog::Kind::Save, "پشتیبان\u200cگیری از ژورنال", "tovra-journal-2026-12-16.zip", "ZIP",
                        {"*.zip"}};
  Answers answers;
  showGtkFileDialog(GTK_WINDOW(window), save, [&](std::optional<std::string> p) { answers.push_back(p); }, life);
  GtkWidget* chooser = shownChooser(save.title);
  ASSERT_NE(chooser, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(window));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
  EXPECT_EQ(gtk_file_chooser_get_action(files), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(files));
  gchar* name = gtk_file_chooser_get_current_name(files);
  EXPECT_STREQ(name, "tovra-journal-2026-12-16.zip");
  g_free(name);
  // The filter takes an archive named in capitals too, and nothing else.
  GtkFileFilter* filter = gtk_file_chooser_get_filter(files);
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "ZIP");
  for (auto [shown, taken] : {std::pair{"a.zip", true}, {"B.ZIP", true}, {"a.zip.txt", false}, {"zip", false}}) {
    GtkFileFilterInfo info{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, shown, nullptr};
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, taken) << shown;
  }
  EXPECT_TRUE(answers.empty());

  const std::string folder = dir.path();
  gtk_file_chooser_set_current_folder(files, folder.c_str());
  gtk_file_chooser_set_current_name(files, "نسخه.zip");
  // Pressed as a user would, again while the chooser still reads the folder
  // (it takes no Save until then); the answer comes from the press it takes.
  ASSERT_TRUE(spinUntil([&] {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    if (answers.empty()) spinAWhile();
    return !answers.empty();
  }));
  spinAWhile();
  EXPECT_EQ(answers, Answers{folder + "/نسخه.zip"});
}

TEST_F(GtkFileDialogTest, AnOpenGivesTheFileChosenAndACancelGivesNothing) {
  const FileDialog open{FileDialog::Kind::Open, "بازیابی از پشتیبان", "", "ZIP", {"*.zip"}};
  const std::string kept = dir / "kept.zip";
  test::writeAll(kept, "PK");
  for (bool accept : {true, false}) {
    Answers answers;
    showGtkFileDialog(GTK_WINDOW(window), open, [&](std::optional<std::string> p) { answers.push_back(p); }, life);
    GtkWidget* chooser = shownChooser(open.title);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
    if (accept) {
      // The selection lands once the chooser has read the folder.
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), kept.c_str());
      ASSERT_TRUE(spinUntil([&] {
        gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        bool ready = selected && kept == selected;
        g_free(selected);
        return ready;
      }));
    }
    gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    spinAWhile();
    EXPECT_EQ(answers, (Answers{accept ? std::optional(kept) : std::nullopt}));
  }
}

TEST_F(GtkFileDialogTest, NothingIsAnsweredOnceTheShellIsGone) {
  const FileDialog save{FileDialog::Kind::Save, "خروجی CSV", "tovra-journal-2026-12-16.csv", "CSV", {"*.csv"}};
  int calls = 0;
  showGtkFileDialog(GTK_WINDOW(window), save, [&](std::optional<std::string>) { ++calls; }, life);
  GtkWidget* chooser = shownChooser(save.title);
  ASSERT_NE(chooser, nullptr);
  life.reset();
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  spinAWhile();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tovra
