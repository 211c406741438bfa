#include "ai_profile.h"

_ai_type theai;
_ai_type defaultai;
