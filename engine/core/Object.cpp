#include "engine/core/Object.h"

namespace fb {

Object::Object() : _block(new RefBlock{this, 1, true}) {}

Object::~Object() {
  _block->target = nullptr;
  _block->alive = false;
  RefRelease(_block);
}

void RefRelease(RefBlock* b) {
  if (b && --b->refs == 0) delete b;
}

}  // namespace fb
