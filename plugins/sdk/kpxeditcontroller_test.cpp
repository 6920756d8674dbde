/*
 * Exercises the controller bases, the editor view's hooks and the host's buffer holder with
 * GoogleTest, without a real host or plug-in. A recording handler plays the host: calls on a
 * controller come back as lines in its log, which the tests read from the end. A second double,
 * itself a controller, notes which editor hooks a view calls, and a small component gives the
 * buffer holder buses to measure. The tests share no state, but the steps inside one build on each
 * other, so their order matters.
 */
#include "plugins/sdk/kpxeditcontroller.h"

#include "plugins/sdk/kpxhostbuffers.h"
#include "plugins/sdk/kpxpluginview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The host's side as a controller sees it: edits and unit changes recorded.
class ControllerTestHandler : public FObject, public Kpx::IComponentHandler, public Kpx::IUnitHandler
{
public:
	// Both handler interfaces are answered by this one object, so list changes land in the same
	// log as edits. IComponentHandler2 is not answered, which the setDirty check relies on.
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IComponentHandler> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IUnitHandler> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	tresult beginEdit (Kpx::ParamID id) override
	{
		log.push_back ("begin " + std::to_string (id));
		return kResultOk;
	}
	// This and the next three calls succeed without a log entry, so log.back () can only be a
	// begun edit or a list change.
	tresult performEdit (Kpx::ParamID id, double) override { return kResultOk; }
	tresult endEdit (Kpx::ParamID) override { return kResultOk; }
	tresult restartComponent (int32) override { return kResultOk; }
	tresult notifyUnitSelection (int32 unit) override { return kResultOk; }
	tresult notifyProgramListChange (int32 list, int32 program) override
	{
		log.push_back ("list " + std::to_string (list) + " " + std::to_string (program));
		return kResultOk;
	}
	std::vector<std::string> log;
};

// A controller, not a view: each hook appends its word, so one string comparison checks both which
// hooks ran and their order.
class ControllerTestView : public Kpx::EditController
{
public:
	void editorAttached (IPlugView*) override { events += "attached;"; }
	void editorRemoved (IPlugView*) override { events += "removed;"; }
	void editorDestroyed (IPlugView*) override { events += "destroyed;"; }
	std::string events;
};

// A component of one stereo input and a growing output, for the buffers.
class BuffersTestComponent : public Kpx::AudioEffect
{
public:
	BuffersTestComponent ()
	{
		addAudioInput (u"In", 0x3);
		// Kept so that the buffer test can widen the bus after the first prepare.
		output = addAudioOutput (u"Out", 0x3);
	}
	Kpx::AudioBus* output;
};

} // namespace

// Goes from an empty controller through parameters and a handler to terminate, checking the
// answers at each stage.
TEST (KpxEditController, ParametersHandlersAndTerminate)
{
	auto controller = IPtr<Kpx::EditController>::adopt (new Kpx::EditController);
	Kpx::ParameterInfo info;
	EXPECT_EQ (controller->getParameterCount (), 0);
	EXPECT_EQ (controller->getParameterInfo (0, info), kResultFalse);
	// With an unknown ID the conversion hands the value back unchanged, while reading gives 0 and
	// setting is refused.
	EXPECT_EQ (controller->normalizedParamToPlain (9, 0.25), 0.25);
	EXPECT_EQ (controller->getParamNormalized (9), 0.0);
	EXPECT_EQ (controller->setParamNormalized (9, 0.5), kResultFalse);
	EXPECT_EQ (controller->beginEdit (1), kResultFalse);
	// Without a handler a group edit answers differently from beginEdit: not implemented instead
	// of false.
	EXPECT_EQ (controller->startGroupEdit (), kNotImplemented);

	controller->getParameters ().addParameter (new Kpx::RangeParameter (u"Gain", 1, u"dB", -60., 0., 0.));
	ASSERT_EQ (controller->getParameterInfo (0, info), kResultOk);
	EXPECT_EQ (std::u16string (info.title), u"Gain");
	EXPECT_EQ (controller->setParamNormalized (1, 0.5), kResultOk);
	EXPECT_EQ (controller->getParamNormalized (1), 0.5);
	// The range runs from -60 to 0, so 0.5 is -60 + 0.5 * 60 = -30. The text "-15" below goes the
	// other way: (-15 + 60) / 60 = 0.75.
	EXPECT_EQ (controller->normalizedParamToPlain (1, 0.5), -30.);
	Kpx::String128 text;
	EXPECT_EQ (controller->getParamStringByValue (1, 0.5, text), kResultOk);
	double value = 0;
	EXPECT_EQ (controller->getParamValueByString (1, u"-15", value), kResultOk);
	EXPECT_EQ (value, 0.75);

	auto handler = IPtr<ControllerTestHandler>::adopt (new ControllerTestHandler);
	EXPECT_EQ (controller->setComponentHandler (handler.get ()), kResultOk);
	EXPECT_EQ (controller->setComponentHandler (handler.get ()), kResultOk); // the same: unchanged
	EXPECT_EQ (controller->beginEdit (1), kResultOk);
	EXPECT_EQ (handler->log.back (), "begin 1");
	EXPECT_EQ (controller->setDirty (1), kNotImplemented); // no second handler

	// The test's own pointer still holds the handler here, so the null below shows that the
	// controller let go of it, not that it died.
	controller->terminate ();
	EXPECT_EQ (controller->getParameterCount (), 0);
	EXPECT_EQ (controller->getComponentHandler (), nullptr);
	EXPECT_EQ (controller->createView ("editor"), nullptr);
}

TEST (KpxEditController, UnitsAndProgramLists)
{
	auto controller = IPtr<Kpx::EditControllerEx1>::adopt (new Kpx::EditControllerEx1);
	auto handler = IPtr<ControllerTestHandler>::adopt (new ControllerTestHandler);
	controller->setComponentHandler (handler.get ());
	controller->addUnit (new Kpx::Unit (u"Root", 0));
	EXPECT_EQ (controller->getUnitCount (), 1);
	Kpx::UnitInfo unit;
	EXPECT_EQ (controller->getUnitInfo (1, unit), kResultFalse);

	// The plain pointer stays usable after addProgramList because the controller then holds the
	// list, which lives as long as the controller does.
	auto* b = new Kpx::ProgramListWithPitchNames (u"B", 20, 0);
	ASSERT_TRUE (controller->addProgramList (b));
	ASSERT_TRUE (controller->addProgramList (new Kpx::ProgramList (u"A", 10, 0)));
	// ID 10 is already taken, so the list is refused and released by the call; the test must not
	// release it again. The count stays at 2.
	EXPECT_FALSE (controller->addProgramList (new Kpx::ProgramList (u"again", 10, 0)));
	EXPECT_EQ (controller->getProgramListCount (), 2);
	Kpx::ProgramListInfo listInfo;
	// Index 1 is list A although its ID 10 is below B's 20: lists keep the order in which they
	// were added.
	ASSERT_EQ (controller->getProgramListInfo (1, listInfo), kResultOk);
	EXPECT_EQ (std::u16string (listInfo.name), u"A");

	std::u16string longName (140, u'p');
	b->addProgram (u"One");
	b->addProgram (longName.c_str ());
	b->addProgram (u"Three");
	Kpx::String128 name;
	// Three programs make 0 to 2 the valid indices, so -1 and 3 test both edges.
	EXPECT_EQ (controller->getProgramName (20, -1, name), kResultFalse);
	EXPECT_EQ (controller->getProgramName (20, 3, name), kResultFalse);
	ASSERT_EQ (controller->getProgramName (20, 1, name), kResultOk);
	// The name of 140 characters is cut to 127, which leaves the last unit of the 128-unit buffer
	// for the terminating zero.
	EXPECT_EQ (std::u16string (name).size (), 127u);
	EXPECT_EQ (controller->getProgramName (99, 0, name), kResultFalse);

	// A pitch-name edit reaches the host as a change of the whole list.
	EXPECT_EQ (controller->hasProgramPitchNames (20, 0), kResultFalse);
	// The list tells its dependents, the controller's update passes the change on, and the handler
	// logs it. All of this happens inside the call, so the log can be read on the next line.
	// Program index -1 stands for the whole list.
	ASSERT_TRUE (b->setPitchName (0, 60, u"C3"));
	EXPECT_EQ (handler->log.back (), "list 20 -1");
	EXPECT_EQ (controller->hasProgramPitchNames (20, 0), kResultOk);
	ASSERT_EQ (controller->getProgramPitchName (20, 0, 60, name), kResultOk);
	EXPECT_EQ (std::u16string (name), u"C3");
	EXPECT_FALSE (b->removePitchName (0, 61));

	// Asked for after the programs were added: three entries give a step count of 2, and the value
	// 1.0 picks the last one. The parameter takes the list's ID, 20.
	Kpx::Parameter* list = b->getParameter ();
	EXPECT_EQ (list, b->getParameter ());
	EXPECT_EQ (list->getInfo ().stepCount, 2);
	// 0x8009 is kIsProgramChange (0x8000) plus kIsList (8) plus kCanAutomate (1).
	EXPECT_EQ (list->getInfo ().flags, 0x8009);
	EXPECT_EQ (list->getInfo ().id, 20u);
	Kpx::String128 entry;
	list->toString (1.0, entry);
	EXPECT_EQ (std::u16string (entry), u"Three");
	controller->getParameters ().addParameter (list); // the controller takes the list's parameter

	// The selection is kept as given: 7 is accepted although the only unit added has ID 0.
	EXPECT_EQ (controller->selectUnit (7), kResultOk);
	EXPECT_EQ (controller->getSelectedUnit (), 7);
	EXPECT_TRUE (b->setProgramInfo (0, "style", u"Warm"));
	ASSERT_EQ (controller->getProgramInfo (20, 0, "style", name), kResultOk);
	EXPECT_EQ (controller->getProgramInfo (20, 0, "other", name), kResultFalse);
}

// Follows an editor view through attach, detach and release, then repeats the round without a
// controller.
TEST (KpxPluginView, DefaultsAndTheControllerHooks)
{
	auto controller = IPtr<ControllerTestView>::adopt (new ControllerTestView);
	Kpx::ViewRect rect {0, 0, 300, 200};
	auto* view = new Kpx::EditorView (controller.get (), &rect);
	Kpx::ViewRect size {};
	EXPECT_EQ (view->getSize (&size), kResultOk);
	EXPECT_EQ (size.right, 300);
	EXPECT_EQ (view->getSize (nullptr), kInvalidArgument);
	EXPECT_EQ (view->onSize (nullptr), kResultOk);
	EXPECT_EQ (view->supportsPlatformType ("any"), kNotImplemented);
	EXPECT_EQ (view->canResize (), kResultFalse);
	int parent = 0;
	EXPECT_EQ (view->attachToParent (&parent, "any"), kResultOk);
	EXPECT_EQ (view->getSystemWindow (), &parent);
	EXPECT_EQ (view->detachFromParent (), kResultOk);
	EXPECT_EQ (view->getSystemWindow (), nullptr);
	// Dropping the only reference destroys the view, which adds the last word. The controller must
	// outlive the view, since the hook is called on it.
	view->release ();
	EXPECT_EQ (controller->events, "attached;removed;destroyed;");

	CPluginView plain;
	EXPECT_EQ (plain.getSize (&size), kResultOk);
	// size still held 300 from the first view, so the 0 was written by this call.
	EXPECT_EQ (size.right, 0);
	// A view without a controller has no hooks to call; these three calls must simply get through.
	auto* orphan = new Kpx::EditorView (nullptr);
	orphan->attachToParent (nullptr, nullptr);
	orphan->detachFromParent ();
	orphan->release ();
}

TEST (KpxHostProcessBuffers, RebuiltOnlyWhenTheComponentChanges)
{
	auto component = IPtr<BuffersTestComponent>::adopt (new BuffersTestComponent);
	Kpx::HostProcessBuffers buffers;
	ASSERT_TRUE (buffers.prepare (*component, 0, Kpx::kSample32));
	ASSERT_EQ (buffers.numInputs, 1);
	ASSERT_EQ (buffers.numOutputs, 1);
	EXPECT_EQ (buffers.inputs[0].numChannels, 2);
	// With 0 samples requested the channel list exists but its entries are null, ready for someone
	// else's buffers.
	EXPECT_EQ (buffers.inputs[0].channelBuffers32[1], nullptr);
	Kpx::AudioBusBuffers* kept = buffers.outputs;
	// 3 marks both channels silent. Even a prepare that rebuilds nothing must clear this, or the
	// mark would carry over into the next block.
	buffers.outputs[0].silenceFlags = 3;
	buffers.prepare (*component, 0, Kpx::kSample32);
	EXPECT_EQ (buffers.outputs, kept);
	EXPECT_EQ (buffers.outputs[0].silenceFlags, 0u);

	// 0x3F has six bits set, so the bus now reports 6 channels against the 2 recorded, which
	// forces a rebuild.
	component->output->arrangement = 0x3F;
	buffers.prepare (*component, 0, Kpx::kSample32);
	EXPECT_EQ (buffers.outputs[0].numChannels, 6);

	ASSERT_TRUE (buffers.prepare (*component, 512, Kpx::kSample64));
	EXPECT_TRUE (buffers.ownsBuffers ());
	// Channel 5 is the last of six, and 512 * 8 = 4096 bytes fill its buffer exactly.
	std::memset (buffers.outputs[0].channelBuffers64[5], 0, 4096); // 512 doubles are there
	buffers.unprepare ();
	// The second call finds null records and zero counts, and must free nothing twice.
	buffers.unprepare ();
	EXPECT_EQ (buffers.numInputs, 0);
	EXPECT_EQ (buffers.inputs, nullptr);
}
