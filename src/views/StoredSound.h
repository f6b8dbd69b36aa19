#pragma once

// The stored recording's sound is made in the listening layer; the download still reaches it here.
#include "listening/StoredSound.h"
