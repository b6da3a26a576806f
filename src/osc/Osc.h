#pragma once
// The OSC 1.0 library: the message and bundle codec, time tags, and the UDP receiver with its
// dispatch. Everything is in namespace ks::osc; the application's own server is OscReceiver.
#include "osc/OscBundle.h"
#include "osc/OscException.h"
#include "osc/OscMessage.h"
#include "osc/OscReceiverBase.h"
#include "osc/OscReceiverUdp.h"
#include "osc/OscTimeTag.h"
