// Built as a front end is built, seeing only the include roots of the libraries front ends link, by the test
// front_ends_do_not_see_the_store: it passes when this file fails to build for want of the store's header.
#include "platform/results_store.h"
