/*
 * Checks the placeholder directly, through its own methods, and then through the registry as a
 * host would load it. The process test runs on buffers owned by MissingBuffers, whose bus
 * structures are copied into plain vectors for ProcessData, so the samples are shared while the
 * silence flags are not. The registration test works on the registry that the whole process shares
 * and therefore removes its classes at the end.
 */
#include "plugins/builtin/kpxplugmissing.h"

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "plugins/hosting/plugininstance.h"
#include "storage/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr FUID missingTestClass {0x4D495353, 0x494E4701, 0x02030405, 0x06070809};

// Owns the samples of one bus: pointers refers into channels, and bus refers to pointers. Moving
// the struct keeps those addresses valid, which lets a vector of them grow; a copy would still
// point at the samples of its source.
struct MissingBuffers
{
	std::vector<std::vector<float>> channels;
	std::vector<float*> pointers;
	Kpx::AudioBusBuffers bus {};

	MissingBuffers (int32 count, float fill, int32 samples = 8)
	: channels ((size_t)count, std::vector<float> ((size_t)samples, fill))
	{
		for (auto& c : channels)
			pointers.push_back (c.data ());
		bus.numChannels = count;
		bus.channelBuffers32 = pointers.data ();
	}
};

// The result refers to the memory of both vectors, so they must outlive it and must not grow while
// it is in use. The 8 samples match the default size of MissingBuffers.
Kpx::ProcessData missingProcessData (std::vector<Kpx::AudioBusBuffers>& in, std::vector<Kpx::AudioBusBuffers>& out)
{
	Kpx::ProcessData data {};
	data.numSamples = 8;
	data.numInputs = (int32)in.size ();
	data.numOutputs = (int32)out.size ();
	data.inputs = in.data ();
	data.outputs = out.data ();
	return data;
}

std::string missingStateOf (FMemoryStream& stream)
{
	// The length is passed along, so zero bytes in the state do not cut the text short.
	return std::string ((const char*)stream.getData (), (size_t)stream.getSize ());
}

} // namespace

TEST (KpxPlugMissing, KeepsStateBlocksExactly)
{
	auto missing = IPtr<Kpx::KpxPlugMissing>::adopt (new Kpx::KpxPlugMissing);
	FMemoryStream empty;
	// A placeholder that was never given a state answers success and writes nothing.
	EXPECT_EQ (missing->getState (&empty), kResultOk);
	EXPECT_EQ (empty.getSize (), 0);
	EXPECT_EQ (missing->setState (nullptr), kInvalidArgument);
	EXPECT_EQ (missing->getState (nullptr), kInvalidArgument);

	// The second block is shorter than the first, so any bytes left over from the first would show
	// in the result.
	for (const char* block : {"first block with more bytes", "second"})
	{
		FMemoryStream in;
		in.writeRaw ("skip", 4);
		in.writeRaw (block, (int64)std::strlen (block));
		// Position 4 lies just behind "skip", so that word must not be kept.
		in.seek (4, 0); // from the stream's position on
		ASSERT_EQ (missing->setState (&in), kResultOk);
	}
	FMemoryStream out;
	ASSERT_EQ (missing->getState (&out), kResultOk);
	EXPECT_EQ (missingStateOf (out), "second");

	auto controller = IPtr<Kpx::KpxPlugCtrlerMissing>::adopt (new Kpx::KpxPlugCtrlerMissing);
	// The length of 5 is given because the bytes begin with a zero, where a plain C string would
	// already end.
	std::string binary ("\0\x01\xFF\0z", 5);
	FMemoryStream in (binary.data (), (int64)binary.size ());
	EXPECT_EQ (controller->setComponentState (&in), kResultOk);
	// The rewind lets setState start at the first byte whatever the call before it did with the
	// stream.
	in.seek (0, 0);
	ASSERT_EQ (controller->setState (&in), kResultOk);
	FMemoryStream back;
	ASSERT_EQ (controller->getState (&back), kResultOk);
	EXPECT_EQ (missingStateOf (back), binary);
	EXPECT_EQ (controller->getParameterCount (), 0);
	EXPECT_EQ (controller->createView ("editor"), nullptr);
}

TEST (KpxPlugMissing, BusesFromTheHost)
{
	auto missing = IPtr<Kpx::KpxPlugMissing>::adopt (new Kpx::KpxPlugMissing);
	ASSERT_EQ (missing->initialize (nullptr), kResultOk);
	Kpx::BusInfo info {};
	ASSERT_EQ (missing->getBusInfo (Kpx::kAudio, Kpx::kInput, 0, info), kResultOk);
	EXPECT_EQ (std::u16string (info.name), u"Stereo In");
	EXPECT_EQ (info.channelCount, 2);
	EXPECT_EQ (missing->setIoMode (1), kNotImplemented);

	Kpx::SpeakerArrangement mono = 0x80000, stereo = 0x3, six = 0x3F;
	// The default stereo buses give way to the requested ones here, yet the answer is
	// kResultFalse; the same request further down gets kResultOk.
	EXPECT_EQ (missing->setBusArrangements (&mono, 1, &stereo, 1), kResultFalse); // replaced
	ASSERT_EQ (missing->getBusCount (Kpx::kAudio, Kpx::kInput), 1);
	ASSERT_EQ (missing->getBusInfo (Kpx::kAudio, Kpx::kInput, 0, info), kResultOk);
	EXPECT_EQ (std::u16string (info.name), u"In");
	Kpx::SpeakerArrangement got = 0;
	missing->getBusArrangement (Kpx::kInput, 0, got);
	EXPECT_EQ (got, mono);
	EXPECT_EQ (missing->setBusArrangements (&mono, 1, &stereo, 1), kResultOk);
	// From the second call on, arrangements are compared and no longer taken, so six channels are
	// refused.
	EXPECT_EQ (missing->setBusArrangements (&stereo, 1, &six, 1), kResultFalse);
	missing->getBusArrangement (Kpx::kOutput, 0, got);
	EXPECT_EQ (got, stereo); // unchanged

	// Zeroed first, so the names copied in below without a terminator still end correctly.
	Kpx::String128 names[2] = {};
	std::u16string a = u"Port A", b = u"Port B";
	std::copy (a.begin (), a.end (), names[0]);
	std::copy (b.begin (), b.end (), names[1]);
	EXPECT_EQ (missing->setupMissing (2, names, 0, nullptr), kResultOk);
	EXPECT_EQ (missing->getBusCount (Kpx::kEvent, Kpx::kInput), 2);
	EXPECT_EQ (missing->getBusCount (Kpx::kEvent, Kpx::kOutput), 0);
	// Index 1 has to be the second name, which shows that the order is kept.
	ASSERT_EQ (missing->getBusInfo (Kpx::kEvent, Kpx::kInput, 1, info), kResultOk);
	EXPECT_EQ (std::u16string (info.name), u"Port B");
	EXPECT_EQ (info.channelCount, 16);
	missing->terminate ();
}

TEST (KpxPlugMissing, ProcessPassesThroughOrIsSilent)
{
	struct Case
	{
		const char* what;
		bool instrument;
		// Channel counts, one entry per bus.
		std::vector<int32> inputs, outputs;
		// per output bus: channels expected to carry the input (the rest 0)
		std::vector<int32> passed;
		// Whether each output bus should carry the all-silent mark.
		std::vector<bool> silentFlags;
	};
	const Case cases[] = {
	    {"stereo into six", false, {2}, {6}, {2}, {false}},
	    {"one input, two outputs", false, {2}, {2, 2}, {2, 0}, {false, true}},
	    {"instrument", true, {2}, {2, 1}, {0, 0}, {true, true}},
	};
	// In the second case the first output takes the only input and the second output has no
	// partner, so it is silent and marked. The instrument ignores its input altogether.
	for (const Case& c : cases)
	{
		auto missing = IPtr<Kpx::KpxPlugMissing>::adopt (new Kpx::KpxPlugMissing (c.instrument));
		std::vector<MissingBuffers> inBuffers, outBuffers;
		for (int32 n : c.inputs)
			inBuffers.emplace_back (n, 0.5f);
		// Filled with 9, so a sample that process never touched matches neither 0.5 nor 0.
		for (int32 n : c.outputs)
			outBuffers.emplace_back (n, 9.f);
		std::vector<Kpx::AudioBusBuffers> in, out;
		for (auto& b : inBuffers)
			in.push_back (b.bus);
		for (auto& b : outBuffers)
			out.push_back (b.bus);
		Kpx::ProcessData data = missingProcessData (in, out);
		ASSERT_EQ (missing->process (data), kResultOk) << c.what;
		for (size_t b = 0; b < outBuffers.size (); b++)
		{
			for (int32 ch = 0; ch < c.outputs[b]; ch++)
				EXPECT_EQ (outBuffers[b].channels[(size_t)ch][3], ch < c.passed[b] ? 0.5f : 0.f)
				    << c.what << " bus " << b << " channel " << ch;
			// The flags are read from out, the copy handed to process; the bus inside outBuffers
			// never sees them.
			EXPECT_EQ (out[b].silenceFlags == 0x7fffffff, c.silentFlags[b]) << c.what << " bus " << b;
		}
	}
}

TEST (KpxPlugMissing, RegistrationMakesThePlaceholderLoadable)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	ASSERT_TRUE (registerMissingPluginClass (String ("Gone Plug"), missingTestClass, false, u"KPX 2.x"));
	FComponentDescription* description = registry->findById (missingTestClass.toTUID ());
	ASSERT_NE (description, nullptr);
	EXPECT_EQ (String (description->subCategories), String ("Missing|Fx"));
	EXPECT_EQ (String (description->sdkVersion), String ("KPX 2.x"));
	EXPECT_TRUE (KpxPlugKind::of (description).missing);

	// Creation goes through the class ID, so this also runs the factory given at registration. The
	// component then names the controller's class, and the controller is created from that ID in
	// the same way.
	auto* component = KpxAudioComponent::createFromClass (missingTestClass);
	ASSERT_NE (component, nullptr);
	ASSERT_TRUE (component->initialize ());
	FUID controllerId;
	ASSERT_TRUE (component->getControllerClassId (controllerId));
	EXPECT_EQ (controllerId, Kpx::kMissingControllerClassId);
	auto* controller = KpxEditController::createFromClass (controllerId);
	ASSERT_NE (controller, nullptr);
	EXPECT_TRUE (controller->initialize ());
	controller->release ();
	component->release ();

	// A real class of the same ID found later takes the placeholder's place.
	ASSERT_TRUE (registry->registerClass ("Audio Module Class", "Gone Plug", 1, nullptr, missingTestClass.toTUID ()));
	// The class registered above has no factory, which is enough because nothing creates it here.
	// One placeholder goes, and a second clean-up below finds nothing left.
	EXPECT_EQ (removeShadowingMissingClasses (*registry), 1);
	description = registry->findById (missingTestClass.toTUID ());
	ASSERT_NE (description, nullptr);
	EXPECT_FALSE (isMissingPluginDescription (description));
	EXPECT_EQ (removeShadowingMissingClasses (*registry), 0);

	// An ID may have several descriptions and a call removes one, hence the loops. Later tests
	// must find neither class.
	while (registry->findById (missingTestClass.toTUID ()))
		registry->removeById (missingTestClass.toTUID ());
	while (registry->findById (Kpx::kMissingControllerClassId.toTUID ()))
		registry->removeById (Kpx::kMissingControllerClassId.toTUID ());
}
