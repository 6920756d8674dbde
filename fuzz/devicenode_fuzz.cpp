// Device nodes from project and preset files: a node's binary body (inside a
// project's object archive), its attribute form read from an XML attribute
// document (with child nodes, flags and class IDs), and a parameter snapshot
// applied to a small tree; then the node is walked by value paths, stored
// again in both forms and snapshotted.
//
// Input: one mode byte (bit 0 big-endian, bits 1-2: 0 the binary body read
// through an object archive, 1 the attribute form, 2 a snapshot), then the
// bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/ports/pdevice.h"
#include "devices/presets/ppresetbank.h"
#include "devices/presets/ppresetchoicevalue.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"

namespace devicenode_fuzz {

constexpr const char8* kRootName = "DeviceNode";

/** Two presets and a sub-bank of one. */
class FuzzBank : public PPresetBank
{
public:
	int32 countPresets () override { return 2; }
	bool getPresetName (int32 index, String& out) override
	{
		out.assign (index == 0 ? u"First" : u"Second");
		return index >= 0 && index < 2;
	}
};

/** A device with an integer and a floating-point parameter and a bank. */
class FuzzDevice : public PDevice
{
public:
	FuzzDevice (const char8* name = "Fuzz") : PDevice (name) { bank.addChild (new FuzzBank); }
	/** The choice value depends on the bank, a member that goes first. */
	~FuzzDevice () override { setPresetChoiceValue (nullptr); }

	const PParameterTable* getParameterTable () const override
	{
		static const PParameterRow rows[] = {
		    parameterRow<&FuzzDevice::writeEnable> (kWriteEnableTag, "writeEnable"),
		    parameterRow<&FuzzDevice::volume> (kVolumeTag, "volume", "Volume", nullptr, true, true),
		    parameterRow<&FuzzDevice::gain> (2001, "gain", "Gain"),
		};
		static const PParameterTable table {rows, 3};
		return &table;
	}
	PPresetBank* getPresetBank (bool) override { return &bank; }

	UIntValue volume {0, 100};
	UFloatValue gain {0.f, 2.f};
	FuzzBank bank;
};

void use (FuzzDevice& node)
{
	for (const char8* path : {"[Tag:1025]", "preset", "deviceName", "disableAutomation", "volume",
	                          "[AB9705CD467B4D7A946C8860C504F492]gain"})
		node.getValueByPath (path);
	for (int32 i = 0; i < node.countChildren (); i++)
		if (auto* child = FCast<PDeviceNode> (node.getChild (i)))
		{
			String path;
			PDeviceNode::buildNodePath (&node, path, child);
			const char8* rest = path.text8 ();
			PDeviceNode::resolveNodePath (&node, rest);
			PDeviceNode::buildParameterDisplayName (child, PDeviceNode::kVolumeTag, path);
		}
	if (PPresetChoiceValue* choice = node.getPresetChoiceValue ())
	{
		String text;
		choice->toString (text);
	}
	FAttributes attributes;
	node.storeAttributes (attributes);
	FAttributes snapshot;
	node.storeSnapshot (snapshot, nullptr);
	FMemoryStream again;
	FNewArchive writer (&again, true);
	node.store (writer);
	vdfuzz::exercise (&node);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	UpdateHandler::instance ();
	vdfuzz::ModeStream in (data, size);
	const int32 form = (in.mode >> 1) & 3;
	auto node = IPtr<FuzzDevice>::adopt (new FuzzDevice);
	node->addChild (new FuzzDevice ("Child"));
	if (form == 0)
	{
		FNewArchive archive (&in.stream, false);
		node->load (archive);
		PDeviceNode::skipStoredBody (archive);
	}
	else
	{
		auto record = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&in.stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *record);
		}
		if (form == 1)
			node->loadAttributes (*record);
		else
			node->restoreSnapshot (*record);
	}
	use (*node);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto node = IPtr<FuzzDevice>::adopt (new FuzzDevice ("Mixer"));
	node->setDisplayName (u"Mixer \u00E9");
	node->addChild (new FuzzDevice ("Child"));
	node->addChild (new PDevice ("Plain"));
	node->getPresetChoiceValue ()->setValue (2);
	node->volume.setValue (70);
	node->setNodeFlags (PDeviceNode::kAutomationOwner);
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		node->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	FAttributes attributes;
	node->storeAttributes (attributes);
	FAttributes snapshot;
	node->storeSnapshot (snapshot, nullptr);
	for (auto [mode, set] : {std::pair<uint8_t, FAttributes*> {2, &attributes}, {4, &snapshot}})
	{
		FMemoryStream stream;
		stream.writeRaw (&mode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace devicenode_fuzz

VD_FUZZ_TARGET (devicenode, devicenode_fuzz::fuzzOne, devicenode_fuzz::writeSeeds)
