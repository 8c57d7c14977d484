/*
 * Defines the one controller record that the whole program shares.
 */
#include "state/controller_state.h"

ControllerState controllerState;
