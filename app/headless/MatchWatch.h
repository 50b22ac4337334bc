#pragma once
// MatchWatch: what the window's sound and hints need to know of the match, read from the game
// once a frame after it ran, and the moments worth a sound or a hint (a catch, a release, the
// exits opening, the end) found by comparing one frame's reading with the last.
#include <limits>

namespace fb::app {

struct MatchView {
  bool loaded = false;   // a map with a match controller is running
  bool onMenu = false;   // the side menu is up: no match started yet
  bool playing = false;  // a match is on (started, not over)
  bool over = false;     // the result panel's match has ended
  bool playerIsManiac = false;
  bool playerWon = false;  // once over: the result is the player's win
  // Kid side: from the maniac to the player's kid. Maniac side: to the nearest free kid. Infinite
  // when there is none (caged, escaped, no match).
  float dangerDistance = std::numeric_limits<float>::infinity();
  bool playerAtGenerator = false;  // the player stands within range of an unrepaired generator
  bool playerCaged = false;        // the player's kid is caught (struck down or in a cage)
  int caughtKids = 0;              // kids caught right now
  bool exitsOpen = false;
  float clock = 0;  // seconds of match time
};

// Reads the running scene (nothing loaded: a view with loaded false).
MatchView Observe();

struct MatchMoments {
  bool started = false, catchMade = false, released = false, exitsOpened = false, won = false,
       lost = false;
};

// What happened between two readings of the same map; a reload (the match clock going back or
// the menu returning) is no moment.
MatchMoments Compare(const MatchView& before, const MatchView& now);

// Whether the player's hand should feel this frame: the player's kid was just caught, or the
// player's maniac just made a catch.
bool BuzzDue(const MatchView& before, const MatchView& now, const MatchMoments& moments);

}  // namespace fb::app
