// The world of the in-process build: the program under test and the test share this instance.
#include "fake_dinput_world.h"

namespace fakedi {
namespace {

World instance;

} // namespace

World* world = &instance;

} // namespace fakedi
