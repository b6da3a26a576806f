#pragma once
// The OSC 1.0 library: the message and bundle codec, time tags, the UDP receiver with its
// dispatch (what the application uses), and the UDP and TCP senders, the stream framings and
// the TCP receiver. Everything is in namespace ks::osc; the application's own server is
// OscReceiver.
#include "osc/OscBundle.h"
#include "osc/OscException.h"
#include "osc/OscFraming.h"
#include "osc/OscMessage.h"
#include "osc/OscReceiverBase.h"
#include "osc/OscReceiverTcp.h"
#include "osc/OscReceiverUdp.h"
#include "osc/OscSender.h"
#include "osc/OscTimeTag.h"
