// The inputs a live project recorded from, as its root keeps them: a text of
// lines (a recording input's port ID, a tab and its user name) read by
// position and bounded, each input then connected as the port handler does
// for a missing one (an alias port in the registry), and let go again.
//
// Input: the bytes as 16-bit units (little-endian), up to the first zero.
#include "fuzztarget.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportregistry.h"
#include "live/vxaudioporthandler.h"

#include <string>

namespace projectinputs_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	std::u16string text;
	for (size_t i = 0; i + 1 < size; i += 2)
	{
		const char16_t unit = char16_t (data[i] | (data[i + 1] << 8));
		if (unit == 0)
			break;
		text.push_back (unit);
	}
	std::vector<IPtr<PPortDescriptor>> inputs;
	VXAudioPortHandler::readProjectInputs (text.c_str (), inputs);
	if (static_cast<int32> (inputs.size ()) > VXAudioPortHandler::kMaxProjectInputs)
		__builtin_trap ();
	PPortRegistry* registry = PPortRegistry::instance ();
	auto pin = IPtr<PPort>::adopt (new PMultiInput (nullptr, "pin"));
	for (const auto& input : inputs)
	{
		if (!input)
			continue;
		if (!isInputPortPath (input->id))
			__builtin_trap (); // only recording inputs stand for a position
		registry->connectByDescription (pin.get (), input.get ());
		pin->disconnectAll ();
	}
	// The alias ports that lost their connection go.
	FMessenger::instance ()->dispatchPending ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const char16_t* text : {u"I|Dummy|In 1\nI|Dummy|In 2\tVocal\n\nI|Stage Rack|Mic 9\tChoir Left",
	                             u"O|Dummy|Out 1\ngarbage\n\t\nI|A|B\t\u00E9t\u00E9"})
	{
		vdfuzz::Bytes bytes;
		for (const char16_t* c = text; *c; c++)
		{
			bytes.push_back (uint8_t (*c & 0xff));
			bytes.push_back (uint8_t (*c >> 8));
		}
		seeds.push_back (bytes);
	}
}

} // namespace projectinputs_fuzz

VD_FUZZ_TARGET (projectinputs, projectinputs_fuzz::fuzzOne, projectinputs_fuzz::writeSeeds)
