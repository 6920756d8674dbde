// The channel EQ device's older stored forms read from crafted bytes: the
// binary form of the EQ (version, sized block, bands, bypass), the EQ part
// of an older mixer channel's binary form, and the older attribute form
// (plain band values without a plug-in state), each into a fresh EQ device,
// which then stores its attribute form, copies and pastes a band and reads
// its curve data. The EQ processor is an outside module: without it the
// device holds no parameters and the readers still walk every byte.
//
// Input: one mode byte (bit 0 big-endian; bits 1-2: 0 the EQ's binary form,
// 1 the channel's part, 2 the attribute form as a binary top-level set),
// then the bytes.
#include "streaminput.h"

#include "plugins/builtin/kpxctrleq.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace eqforms_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto eq = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	switch ((in.mode >> 1) & 3)
	{
		case 0:
		{
			FSimpleArchive archive (&in.stream, false);
			eq->load (archive);
			break;
		}
		case 1:
		{
			FSimpleArchive archive (&in.stream, false);
			eq->loadChannelSettings (archive);
			break;
		}
		default:
		{
			auto set = IPtr<FAttributes>::adopt (new FAttributes);
			{
				FNewArchive embedding (&in.stream, false);
				FBinArchive reader (&in.stream, FBinArchive::kRead, &embedding);
				reader.readTopLevelSet (*set);
			}
			set->removeAttribute ("Plugin UID");
			eq->loadAttributes (*set);
			break;
		}
	}
	FAttributes stored;
	eq->storeAttributes (stored);
	FAttributes band;
	if (eq->copySection (band, "2", true))
		eq->pasteSection (band, "2");
	IKPXEQGraphic2* graphic = nullptr;
	if (eq->queryInterface (IKPXEQGraphic2::iid.toTUID (), (void**)&graphic) == kResultOk)
	{
		std::vector<float> curve (32);
		graphic->getCurve (32, curve.data ());
		eq = nullptr;
		graphic->getCurve (32, curve.data ());
		graphic->release ();
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&] (FMemoryStream& stream) {
		const uint8_t* bytes = (const uint8_t*)stream.getData ();
		seeds.emplace_back (bytes, bytes + stream.getSize ());
	};
	for (uint8_t order : {0, 1})
	{
		// the EQ's binary form: two bands
		FMemoryStream body;
		body.byteOrder = order ? kBigEndian : kLittleEndian;
		body.writeInt32 (2);
		for (int32 b = 0; b < 2; b++)
		{
			body.writeInt32 (1);
			body.writeInt32 (b + 1);
			body.writeInt32 (6);
			body.writeFloat (250.f * (b + 1));
			body.writeInt32 (3);
		}
		body.writeFloat (0.f);
		body.writeInt32 (0);
		FMemoryStream form;
		vdfuzz::beginModeSeed (form, order);
		form.writeInt32 (1);
		form.writeInt32 ((int32)body.getSize ());
		form.writeRaw (body.getData (), body.getSize ());
		add (form);

		// the channel's part: one band
		FMemoryStream channel;
		vdfuzz::beginModeSeed (channel, (uint8_t)(order | 2));
		channel.writeInt32 (1);
		channel.writeInt32 (1);
		for (int32 v : {1, 2, 3})
			channel.writeInt32 (v);
		channel.writeFloat (1200.f);
		channel.writeInt32 (4);
		channel.writeFloat (0.f);
		channel.writeFloat (0.f);
		add (channel);
	}
	// the older attribute form
	FAttributes older;
	older.setInt ("Bypass", 0);
	for (int32 b = 0; b < 4; b++)
	{
		auto* band = new FAttributes;
		band->setInt ("Enable", b & 1);
		band->setInt ("Type", b);
		band->setFloat ("Gain", -12.0 + 6.0 * b);
		band->setFloat ("Freq", 100.0 * (b + 1));
		band->setFloat ("Q", 0.5);
		older.addSubAttributes ("Band", band);
	}
	FMemoryStream set;
	vdfuzz::beginModeSeed (set, 4);
	FBinArchive (&set, FBinArchive::kWrite, nullptr).writeSet (older);
	add (set);
}

} // namespace eqforms_fuzz

VD_FUZZ_TARGET (eqforms, eqforms_fuzz::fuzzOne, eqforms_fuzz::writeSeeds)
