// Test helpers of the device tree: a node class with a parameter table, a
// preset bank of named presets, and an automation interface that logs.
// The class records are in devicerecordstestsupport.h.
#pragma once

#include "ports/pautomation.h"
#include "ports/pdevice.h"
#include "ports/presets/ppresetbank.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"

#include <string>
#include <vector>

namespace devicetest {

/** A node with the usual rows: the two switches and the name, a volume
 * (automatable and linked), a mode without titles and a gain with a short
 * title; its own class ID in front. */
class TestNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (TestNode, PDeviceNode)

	static constexpr FUID kTestClassId{0x11111111, 0x22222222, 0x33333333, 0x44444444};

	TestNode (const char8* name = nullptr, const char16* display = nullptr) : PDeviceNode (name, display)
	{
		addClassId (kTestClassId);
	}
	TestNode (const TestNode& other)
	: PDeviceNode (other), volume (other.volume), mode (other.mode), gain (other.gain), bank (other.bank)
	{
		unbindCopiedValues (other);
	}

	const PParameterTable* getParameterTable () const override;
	PPresetBank* getPresetBank (bool flag) override { return bank; }

	UIntValue volume {0, 100};
	UIntValue mode {0, 10};
	UFloatValue gain {0.f, 2.f};
	PPresetBank* bank = nullptr;
};

/** Another class, for paths. */
class OtherNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (OtherNode, PDeviceNode)
	static constexpr FUID kOtherClassId{0x55555555, 0x66666666, 0x77777777, 0x88888888};
	OtherNode (const char8* name = nullptr) : PDeviceNode (name) { addClassId (kOtherClassId); }
	OtherNode (const OtherNode& other) = default;
};

/** Own presets by name. */
class TestBank : public PPresetBank
{
public:
	DECLARE_CMCLASS (TestBank, PPresetBank)
	TestBank (const char8* name = nullptr, std::vector<std::u16string> presets = {})
	: PPresetBank (name), names (std::move (presets))
	{
	}
	TestBank (const TestBank& other) = default;

	int32 countPresets () override { return (int32)names.size (); }
	bool getPresetName (int32 index, String& out) override
	{
		if (index < 0 || index >= countPresets ())
			return false;
		out.assign (names[(size_t)index].c_str ());
		return true;
	}
	bool canRename (int32 index) override { return renamable; }
	bool renamePreset (int32 index, const char16* text) override
	{
		names[(size_t)index] = text;
		return true;
	}
	bool recall (int32 index, PDeviceNode* target) override
	{
		recalled.push_back (index);
		return PPresetBank::recall (index, target);
	}
	int32 getCurrentIndex (PDeviceNode*) override { return current; }
	void insert (int32 at, std::u16string presetName)
	{
		names.insert (names.begin () + at, std::move (presetName));
		presetsChanged (at, 1);
	}
	void erase (int32 at)
	{
		names.erase (names.begin () + at);
		presetsChanged (at, -1);
	}

	std::vector<std::u16string> names;
	std::vector<int32> recalled;
	bool renamable = true;
	int32 current = 0;
};

/** Logs what the node asks of its automation. */
class AutomationLog : public FObject, public IDeviceAutomation
{
public:
	std::vector<std::string> calls;
	bool disabled = false;
	bool refuseDisable = false;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IDeviceAutomation::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IDeviceAutomation*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	bool recordPoint (PDeviceNode* node, UValue* value, double time) override
	{
		calls.push_back ("point " + std::string (node->getName ()) + " " + std::to_string (value->getTag ()) + " " +
		                 std::to_string (value->getValue ()) + " @" + std::to_string ((int)time));
		return true;
	}
	void childAdded (PDeviceNode* node) override { calls.push_back ("added " + std::string (node->getName ())); }
	void childRemoved (PDeviceNode* node) override { calls.push_back ("removed " + std::string (node->getName ())); }
	void writeEnableChanged (bool on) override { calls.push_back (on ? "write on" : "write off"); }
	void readEnableChanged (bool on) override { calls.push_back (on ? "read on" : "read off"); }
	bool isAutomationDisabled () override { return disabled; }
	void setAutomationDisabled (bool on) override
	{
		if (!refuseDisable)
			disabled = on;
	}
};

} // namespace devicetest
