// The filter that tells live translation which texts are MIDI port names,
// so that the translation tool leaves them alone. It registers itself (one
// static instance) with the translation filters.
#pragma once

#include "ui/translation/translationregistries.h"

/** Tells live translation which texts are MIDI port names (never to be
 * translated): the shown names of every registered MIDI port a port menu
 * would offer (kinds "virtual" and "proxy" left out). One static instance.
 * Main thread. */
class MidiPortsTranslationFilter : public IRealtimeTranslatorBlacklist
{
public:
	const char8* getName () override { return "MIDIPorts"; }
	bool getTitle (String& title) override;
	/** Appends a CmString per name; true when the list holds any. */
	bool collect (CmContainer& list) override;
};
