#pragma once

// What the frame tells every page and card, in place of environment values: `wide` when the
// content is at least 1250 wide (40 of side padding taken off), `snapshot` while the view is
// rendered to a picture (nothing scrolls then, nothing limits its height).
struct ViewEnv {
    bool wide = true;
    bool snapshot = false;
};
