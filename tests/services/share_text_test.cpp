/*
 * Checks how a title and a text are joined, and that the joined text can be fetched from the
 * CLIPBOARD selection by another display connection. The join test needs no display, while the
 * clipboard test is skipped when GTK cannot start.
 */
#include "share/share_text.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <memory>

namespace lumo::share {
namespace {

// Only a truly empty title is left out: two spaces still count as one, and an empty text after "T"
// keeps the newline.
TEST(ShareContent, TitleThenText) {
  EXPECT_EQ(share_content("", "abc"), "abc");
  EXPECT_EQ(share_content("T", "abc"), "T\nabc");
  EXPECT_EQ(share_content("  ", "abc"), "  \nabc");
  EXPECT_EQ(share_content("T", ""), "T\n");
}

// Reads the CLIPBOARD selection through a second X connection, the way another program would.
std::string read_clipboard_as_another_client() {
  GdkDisplay* other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
  if (other == nullptr)
    return "<no second connection>";
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(other, GDK_SELECTION_CLIPBOARD);
  // The wait runs the main loop, so this same process can answer the request as the clipboard's
  // owner.
  std::unique_ptr<gchar, decltype(&g_free)> text(gtk_clipboard_wait_for_text(clipboard), g_free);
  std::string out = text ? std::string(text.get()) : "<empty>";
  gdk_display_close(other);
  return out;
}

class ShareTextDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_have_display = gtk_init_check(nullptr, nullptr); }
  void SetUp() override {
    if (!s_have_display)
      GTEST_SKIP() << "needs an X display (run under scripts/with-display)";
  }
  static inline bool s_have_display = false;
};

TEST_F(ShareTextDisplayTest, PlainTextReachesTheClipboard) {
  for (const std::string& content :
       std::vector<std::string>{share_content("", "abc"), share_content("T", "abc"),
                                share_content("標題", "內容 with ünïcode\nsecond line")}) {
    ASSERT_TRUE(write_clipboard_text(content));
    EXPECT_EQ(read_clipboard_as_another_client(), content);
  }
}

}  // namespace
}  // namespace lumo::share
