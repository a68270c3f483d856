#include "adc_fixture.h"
