// The program's switch of network messaging: the General preference "Find
// other instances on the local network" (off until the user turns it on)
// makes and starts the network messenger (net/nmessenger.h); turning it off
// stops and releases it. Without it no socket is opened. Main thread.
#pragma once

struct NMessengerSetup;

namespace PNetworkMessaging {

/** On: makes and starts the messenger (a failure is told once in an alert
 * and leaves it off, the kept choice too); off: stops and releases it. The
 * state afterwards. */
bool setEnabled (bool on);
bool isEnabled ();
/** Registers the preference on the General page (key "GApplication -
 * NetworkMessaging"). The user's choice is kept in the settings group
 * "GApplication" as "Network Messaging" (1 on, 0 off). */
void registerPreference ();
/** Turns it on when the kept choice says so: the start-up's step once the
 * settings are read and the main window shows (a failure told over it). */
void startIfChosen ();
/** Where the messenger that setEnabled makes binds and sends (copied; null:
 * the default ports and the broadcast address). The program leaves it
 * unset: only tests move it onto loopback. */
void setSetup (const NMessengerSetup* setup);

} // namespace PNetworkMessaging
