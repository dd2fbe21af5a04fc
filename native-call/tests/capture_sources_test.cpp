/*
 * Checks which desktop sources are offered for sharing and in what order, first with the pure
 * filter on a hand-built list, then through the asynchronous listing over a fake desktop. Small
 * builders make the sources, and results are compared by id alone.
 */
#include <gtest/gtest.h>

#include <optional>

#include "fake_desktop.h"
#include "media/capture_sources.h"
#include "sim_scenario.h"

namespace {

using namespace lumo::call_core::media;

CapturableSource display(std::uint32_t id) {
  CapturableSource source;
  source.id = id;
  source.width = 1920;
  source.height = 1080;
  return source;
}

// The defaults describe a window that passes the filter, so a call overrides just the property it
// wants to test.
CapturableSource window(std::uint32_t id, std::optional<std::string> owner, double w = 400,
                        double h = 300, int layer = 0, bool on_screen = true) {
  CapturableSource source;
  source.kind = CapturableSourceKind::window;
  source.id = id;
  source.ownerName = std::move(owner);
  source.frameWidth = w;
  source.frameHeight = h;
  source.layer = layer;
  source.onScreen = on_screen;
  return source;
}

std::vector<std::uint32_t> ids(const std::vector<CapturableSource>& sources) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sources) {
    out.push_back(s.id);
  }
  return out;
}

// Displays 1 and 2 come first in their input order, then the windows by owner: Alpha (11, 19), Zed
// (10, 17), alpha (18). Equal owners keep their input order. Window 19 at 100 by 100 stays while a
// height of 99.5 is dropped, so the minimum of 100 is inclusive.
TEST(CapturableSources, DisplaysFirstThenFilteredWindowsStablySortedByOwner) {
  const std::vector<CapturableSource> desktop = {
      window(10, "Zed"),
      display(1),
      window(11, "Alpha"),
      window(12, std::nullopt),                // no owning application
      window(13, "Alpha", 99, 300),            // too narrow
      window(14, "Alpha", 300, 99.5),          // too short
      window(15, "Beta", 400, 300, 3),         // not at layer 0
      window(16, "Beta", 400, 300, 0, false),  // off screen
      window(17, "Zed"),
      window(18, "alpha"),  // lower case sorts after upper case
      window(19, "Alpha", 100, 100),
      display(2),
  };
  EXPECT_EQ(ids(capturable_sources_of(desktop)),
            (std::vector<std::uint32_t>{1, 2, 11, 19, 10, 17, 18}));
}

// The answer arrives through a callback, so each listing is followed by a flush before the result
// is read.
TEST(CapturableSources, ListingAnswersFromTheClientThreadOrFails) {
  const auto desktop = lumo::call_core::testkit::FakeDesktop::install();
  desktop->set_sources({display(7), window(8, "App")});
  std::optional<ClientResult<std::vector<CapturableSource>>> listed;
  list_capturable_sources([&](auto result) { listed = std::move(result); });
  lumo::call_core::testkit::SimScenario::flush();
  ASSERT_TRUE(listed.has_value() && listed->has_value());
  EXPECT_EQ(ids(**listed), (std::vector<std::uint32_t>{7, 8}));

  desktop->fail_next_listing({ErrorKind::invalidState, "screen recording not permitted"});
  // Clearing the first answer makes sure that the check below sees the second callback and not the
  // earlier success.
  listed.reset();
  list_capturable_sources([&](auto result) { listed = std::move(result); });
  lumo::call_core::testkit::SimScenario::flush();
  ASSERT_TRUE(listed.has_value());
  ASSERT_FALSE(listed->has_value());
  EXPECT_EQ(listed->error().description(), "screen recording not permitted");
  lumo::call_core::testkit::FakeDesktop::uninstall();
}

}  // namespace
