/*
 * The filter is reached by its name through TranslationFilters, so its registration is tested
 * along with its list.
 */
#include "editors/midi/pmidiportstranslationfilter.h"

#include "midi/midi_testsupport.h"
#include "midi/ports/pmidiports.h"
#include "midi/system/posxmidi.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST (MidiPortsTranslationFilter, ListsTheShownNamesOfMidiPorts)
{
	miditest::SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (false, "Synth", 22);
	rig.device->openPorts ();
	// The display name follows the user name, so "Lead Synth" is expected in place of "Synth".
	rig.destination (22)->setUserName (u"Lead Synth");
	// A port of an excluded kind, whose name must stay out of the list.
	auto proxy = IPtr<PDecoupledMidiInput>::adopt (new PDecoupledMidiInput (rig.device.get (), "Proxy", nullptr, 0));
	CmLinkedList texts;
	// The filter appends newly made strings; as owner, the list frees them.
	texts.ownership = CmContainer::kOwns;
	ASSERT_TRUE (TranslationFilters::collect ("MIDIPorts", texts));
	std::vector<std::string> names;
	for (int32 i = 0; i < texts.count (); i++)
		names.push_back (String (*FCast<CmString> (texts.at (i))).text8 ());
	EXPECT_NE (std::find (names.begin (), names.end (), "Keys"), names.end ());
	EXPECT_NE (std::find (names.begin (), names.end (), "Lead Synth"), names.end ());
	EXPECT_EQ (std::find (names.begin (), names.end (), "Proxy"), names.end ());
	rig.destination (22)->setUserName (u""); // the registry would remember it for later tests
}
