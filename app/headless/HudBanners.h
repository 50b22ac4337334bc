#pragma once
// HudBanners: the one place the screen's messages stand. The match display's top (the clock, the
// stage and the maniac's warning one under the other in the map, the counters in the corners,
// the cage ring under the score)
// comes first; the window's banners (hints, the end of a replay, notices) follow below whatever
// of it shows, one under the other, so that no two are ever drawn in one place.
namespace fb::app {

// Pixels from the top of the screen (Screen's size) where the window's banners may begin: below
// the lowest element of the match display's top that shows, else a small margin below the top
// edge (the menu, the result panel, whose words stand lower).
float BannersTop();

}  // namespace fb::app
