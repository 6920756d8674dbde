/*
 * The port registry is asked twice, for outputs and then for inputs, and the non-empty display
 * names are appended to the caller's list.
 */
#include "editors/midi/pmidiportstranslationfilter.h"

#include "devices/ports/pport.h"
#include "devices/ports/pportquery.h"
#include "devices/ports/pportregistry.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"

#include <vector>

namespace {
MidiPortsTranslationFilter midiPortsFilter;
} // namespace

bool MidiPortsTranslationFilter::getTitle (String& title)
{
	title.assign ("MIDI Port Names");
	return true;
}

bool MidiPortsTranslationFilter::collect (CmContainer& list)
{
	const int32 before = list.count ();
	for (int16 direction : {(int16)PPortQuery::kOutputs, (int16)PPortQuery::kInputs})
	{
		PPortQuery query (direction, "midi");
		query.excludeKinds ("virtual|proxy|alias");
		std::vector<PPort*> ports;
		PPortRegistry::instance ()->collectMatchingPorts (query, ports);
		for (PPort* port : ports)
		{
			String name;
			port->getDisplayName (name);
			if (!name.isEmpty ())
				list.add (new CmString (name));
		}
	}
	// Only names added by this call count: a list holding 3 texts before and 3 after gives false.
	return list.count () > before;
}
