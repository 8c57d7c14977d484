/*
 * Defines both shared records, zeroed: nothing asked, no window yet.
 */
#include "state/view_requests.h"

ViewRequests viewRequests;
ProgramWindow programWindow;
