// Skin scripts over an engine of the test's own: the context exists only
// once made, registers the skin's objects, binds views while a script runs,
// and the objects answer scripts as documented.
#include "ui/skins/uiscript.h"

#include "core/iptr.h"
#include "components/fscript.h"
#include "objects/cmobject.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uidescription.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace skinscripttest {

// The engine keeps what the host registers; "running" a compiled text calls
// the test's function of that text.
class TestEngine : public FObject, public IScriptEngine, public IScriptEngineContext
{
public:
	// Holds one reference per entry, taken in registerObject and given back in the destructor.
	// Lookups through [] add a null entry for a name that was not there.
	std::map<std::string, IScriptObject*> objects;
	std::vector<const ScriptClassDescriptor*> classes;
	std::vector<std::string> functions;
	std::vector<std::string> errors;
	// Keyed by the script's source text, not by its name, so two scripts with the same text run
	// the same function.
	std::map<std::string, std::function<void ()>> programs;
	// One entry for each compile call, failed ones included; a script compiled without a name adds
	// an empty string.
	std::vector<std::string> compiledNames;

	~TestEngine () override
	{
		for (auto& entry : objects)
			entry.second->release ();
	}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// The reference is taken before the pointer goes out, so the caller owns what it receives.
		// Requests for other interfaces go to FObject.
		if (IScriptEngine::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IScriptEngine*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	// Both interfaces and FObject have these two methods. Sending them to FObject's counter gives
	// one count, whichever face a caller holds.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override { return kResultOk; }
	tresult createContext (IScriptEngineContext** context, int32) override
	{
		// The engine serves as its own context, so a context reference is a further reference on
		// the same object.
		addRef ();
		*context = this;
		return kResultOk;
	}
	tresult attach (FUnknown*) override { return kResultOk; }
	tresult engineOperation4 () override { return kNotImplemented; }
	tresult setErrorHook (IScriptErrorHook*) override { return kResultOk; }
	tresult registerObject (const char8* name, IScriptObject* object) override
	{
		// Taken before the old entry is released: registering the same object again under its name
		// must not drop its last reference in between.
		object->addRef ();
		if (IScriptObject* old = objects[name]) // a context made again
			old->release ();
		objects[name] = object;
		return kResultOk;
	}
	tresult registerClass (const ScriptClassDescriptor* descriptor) override
	{
		// Keeps the bare pointer, so a descriptor has to outlive its use here. Nothing removes
		// entries: a context made again on this engine adds its classes a second time.
		classes.push_back (descriptor);
		return kResultOk;
	}
	tresult registerFunction (const char8* name, ScriptNativeFunction, int32) override
	{
		functions.push_back (name);
		return kResultOk;
	}
	/** Run by callFunction where set; its answer is the call's. */
	std::function<int64 ()> called;
	tresult callFunction (const FVariant&, FVariant& result) override
	{
		// The function value passed in is ignored, so whatever object a script side sets as its
		// function leads to the same callback. Without one the answer is 0.
		result = FVariant (called ? called () : (int64)0);
		return kResultOk;
	}
	tresult reportError (const char8* text) override
	{
		errors.push_back (text);
		return kResultOk;
	}
	tresult engineOperation11 () override { return kNotImplemented; }
	// "broken" does not compile; a run of "fails" reports failure.
	tresult compile (void** handle, const char8* text, int32 length, int32, const char8* name) override
	{
		// Recorded ahead of the check for "broken", so a failed compile still leaves its name.
		compiledNames.push_back (name ? name : "");
		// The text is taken by its length and need not end in a zero. The handle made below is a
		// heap string with its own copy, which free deletes.
		if (std::string (text, (size_t)length) == "broken")
			return kResultFalse;
		*handle = new std::string (text, (size_t)length);
		return kResultOk;
	}
	tresult run (void* handle, ScriptResult*) override
	{
		// Looked up at run time, so a test may set the function after the script was compiled. A
		// text without a function runs as an empty program.
		auto found = programs.find (*static_cast<std::string*> (handle));
		if (found != programs.end ())
			found->second ();
		// Failure is reported after the program has run: "fails" still counts as a run, unlike
		// "broken", which never gets a handle.
		return *static_cast<std::string*> (handle) == "fails" ? kResultFalse : kResultOk;
	}
	tresult free (void* handle) override
	{
		delete static_cast<std::string*> (handle);
		return kResultOk;
	}

	// Returns the first entry of that name, null when none was registered. The descriptor's create
	// function then makes objects as a script's "new" would.
	const ScriptClassDescriptor* findClass (const char8* name) const
	{
		for (const ScriptClassDescriptor* descriptor : classes)
			if (std::strcmp (descriptor->name, name) == 0)
				return descriptor;
		return nullptr;
	}
};

// Borrowed: the fixture owns the engine, and sets and clears this around each test.
TestEngine* installed = nullptr;

// Answers the single component name the tests need, with a reference for the caller. Outside a
// running fixture there is no engine and the answer is null.
FUnknown* createTestComponent (const char8* name)
{
	if (!installed || std::strcmp (name, "ScriptEngine") != 0)
		return nullptr;
	installed->addRef ();
	// Goes through FObject because the engine has several FUnknown bases, which makes a direct
	// conversion ambiguous.
	return static_cast<FObject*> (installed);
}

const ScriptEngineSource testSource{createTestComponent, nullptr};

class SkinScripts : public testing::Test
{
protected:
	// Adopts the reference that new gives. It outlasts TearDown, so the engine is still alive
	// while the context and the engine list let go of theirs.
	IPtr<TestEngine> engine = IPtr<TestEngine>::adopt (new TestEngine);
	void SetUp () override
	{
		installed = engine.get ();
		setScriptEngineSource (&testSource);
	}
	void TearDown () override
	{
		// The context goes first because it stands on this engine's context; then the engines are
		// released, and the source is cleared last. It also leaves no instance behind, which the
		// next test relies on.
		UIScriptContext::deleteInstance ();
		releaseScriptEngines ();
		setScriptEngineSource (nullptr);
		installed = nullptr;
	}
	// Borrowed from the map. Reading the map at each call gives the object registered last under
	// the name.
	IScriptObject* object (const char8* name) { return engine->objects[name]; }
};

// Arguments over an array built in place (a copied value would hold its own
// text copy or reference).
template <size_t N>
ScriptArguments argumentsOf (FVariant (&values)[N])
{
	// Points into the caller's array, which has to outlive the returned arguments; the count comes
	// from the array's type.
	ScriptArguments a;
	a.count = (int64)N;
	a.values = values;
	return a;
}

} // namespace skinscripttest

using namespace skinscripttest;

TEST_F (SkinScripts, StayInertUntilTheContextIsMade)
{
	// Holds because the fixture removes the instance after each test and setting an engine source
	// alone makes no context.
	ASSERT_EQ (UIScriptContext::instance (), nullptr);
	EXPECT_EQ (UIScript::compileText ("anything"), nullptr) << "no context: nothing compiles";
	ASSERT_TRUE (UIScriptContext::ensureInstance ());
	UIScriptContext* context = UIScriptContext::instance ();
	ASSERT_NE (context, nullptr);
	EXPECT_TRUE (UIScriptContext::ensureInstance ());
	EXPECT_EQ (UIScriptContext::instance (), context) << "made once";
	for (const char8* name : {"port", "scheme", "skin", "alert", "console", "view", "theApp"})
		EXPECT_NE (engine->objects[name], nullptr) << name;
	EXPECT_NE (engine->findClass ("Bitmap"), nullptr);
	EXPECT_NE (engine->findClass ("Rect"), nullptr);
	EXPECT_NE (engine->findClass ("Timer"), nullptr);
	// Compares the whole list, so a second registration by the repeated ensureInstance call would
	// show here too.
	EXPECT_EQ (engine->functions, (std::vector<std::string>{"DebugPrint"}));
}

TEST_F (SkinScripts, AGraphicsViewRunsItsScriptWithTheViewBound)
{
	ASSERT_TRUE (UIScriptContext::ensureInstance ());
	auto script = IPtr<UIScript>::adopt (UIScript::compileText ("draw"));
	ASSERT_TRUE (script);
	// The frame is 30 wide and 20 high; the 30 is what the script reads back through "view" below.
	auto view = IPtr<UGraphicsView>::adopt (new UGraphicsView (URect (0, 0, 30, 20), u"graph", script.get ()));
	std::vector<int64> seen;
	engine->programs["draw"] = [&] {
		FVariant width;
		// A failed read is stored as -1, so it can't be taken for a width.
		seen.push_back (object ("view")->getProperty (1, width) == kResultOk ? width.intValue : -1);
		FVariant point[] = {FVariant ((int64)1), FVariant ((int64)2)};
		ScriptArguments a = argumentsOf (point);
		FVariant result;
		// The port's method 1 gets the point (1, 2). Its success shows that the port has a view to
		// draw on during the run.
		seen.push_back (object ("port")->invoke (1, &a, result) == kResultOk ? 1 : 0);
	};
	view->draw (URect (0, 0, 30, 20));
	EXPECT_EQ (seen, (std::vector<int64>{30, 1})) << "the view and a port on it while the script runs";
	FVariant width;
	// The same registered objects are asked again: they stay with the engine after the draw, but
	// the view behind them is gone.
	EXPECT_NE (object ("view")->getProperty (1, width), kResultOk) << "unbound afterwards";
	ScriptArguments a;
	FVariant result;
	EXPECT_NE (object ("port")->invoke (1, &a, result), kResultOk);
}

TEST_F (SkinScripts, RectsBitmapsAndTimersAnswerScripts)
{
	ASSERT_TRUE (UIScriptContext::ensureInstance ());
	const ScriptClassDescriptor* rectClass = engine->findClass ("Rect");
	// Four numbers are edges: 11 - 1 gives width 10 and 22 - 2 gives height 20.
	FVariant edges[] = {FVariant ((int64)1), FVariant ((int64)2), FVariant ((int64)11), FVariant ((int64)22)};
	// Two numbers are an extent: 7.9 is cut to 7, which makes (0, 0, 5, 7).
	FVariant extent[] = {FVariant ((int64)5), FVariant (7.9)};
	// Three numbers fit neither form, so the rectangle stays empty with width and height 0.
	FVariant three[] = {FVariant ((int64)5), FVariant ((int64)6), FVariant ((int64)7)};
	const struct
	{
		ScriptArguments arguments;
		int64 width, height;
	} cases[] = {{argumentsOf (edges), 10, 20}, {argumentsOf (extent), 5, 7}, {argumentsOf (three), 0, 0}};
	for (const auto& c : cases)
	{
		// create hands over a reference, hence the adopt; the same holds for the other objects
		// made through a descriptor.
		auto rect = IPtr<IScriptObject>::adopt (rectClass->create (c.arguments));
		FVariant width, height;
		rect->getProperty (4, width);
		rect->getProperty (5, height);
		EXPECT_EQ (width.intValue, c.width);
		EXPECT_EQ (height.intValue, c.height);
	}
	// Width after left moves the right edge.
	FVariant four[] = {FVariant ((int64)0), FVariant ((int64)0), FVariant ((int64)4), FVariant ((int64)4)};
	auto rect = IPtr<IScriptObject>::adopt (rectClass->create (argumentsOf (four)));
	// From (0, 0, 4, 4) the left edge goes to 10. Setting the width to 5 then puts the right edge
	// at 10 + 5 = 15 and leaves the left one alone.
	rect->setProperty (0, FVariant ((int64)10));
	rect->setProperty (4, FVariant ((int64)5));
	FVariant left, right;
	rect->getProperty (0, left);
	rect->getProperty (2, right);
	EXPECT_EQ (left.intValue, 10);
	EXPECT_EQ (right.intValue, 15);

	FVariant size[] = {FVariant ((int64)8), FVariant ((int64)6)};
	auto bitmap = IPtr<IScriptObject>::adopt (engine->findClass ("Bitmap")->create (argumentsOf (size)));
	// The rectangle is (10, 0, 15, 4) by now, beyond the bitmap's width of 8. The test asks just
	// for a section object, not for its pixels.
	FVariant withRect[] = {FVariant (static_cast<FUnknown*> (rect.get ()), false)};
	ScriptArguments sectionArguments = argumentsOf (withRect);
	FVariant section;
	ASSERT_EQ (bitmap->invoke (0, &sectionArguments, section), kResultOk);
	ASSERT_EQ (section.kind (), FVariant::kObject);
	section.clear ();
	// Width 0 with height 6: one side without extent is enough to make the rectangle empty.
	FVariant emptyFour[] = {FVariant ((int64)3), FVariant ((int64)3), FVariant ((int64)3), FVariant ((int64)9)};
	auto empty = IPtr<IScriptObject>::adopt (rectClass->create (argumentsOf (emptyFour)));
	FVariant withEmpty[] = {FVariant (static_cast<FUnknown*> (empty.get ()), false)};
	ScriptArguments emptyArguments = argumentsOf (withEmpty);
	FVariant none;
	EXPECT_NE (bitmap->invoke (0, &emptyArguments, none), kResultOk) << "an empty rectangle makes no section";
	EXPECT_TRUE (none.isEmpty ());

	ScriptArguments timerArguments;
	// The timer needs a context in its arguments: the error text expected below reaches the engine
	// through it.
	timerArguments.context = UIScriptContext::instance ();
	auto timer = IPtr<IScriptObject>::adopt (engine->findClass ("Timer")->create (timerArguments));
	FVariant started;
	timer->invoke (0, &timerArguments, started);
	// Method 0 starts the timer. With no function set it answers 0 and reports the error in place
	// of ticking.
	EXPECT_EQ (started.intValue, 0);
	EXPECT_EQ (engine->errors, (std::vector<std::string>{"Timer::onTimer not assigned!"}));
}

// A script's timer function that runs a modal (an alert) hears no tick
// from inside it: the timer's next tick, delivered by the modal's loop, is
// passed over, and the next one after the call is the function's again.
TEST_F (SkinScripts, ATimerTickInsideAModalItsOwnFunctionRunsIsPassedOver)
{
	ASSERT_TRUE (UIScriptContext::ensureInstance ());
	ScriptArguments timerArguments;
	timerArguments.context = UIScriptContext::instance ();
	auto timer = IPtr<IScriptObject>::adopt (engine->findClass ("Timer")->create (timerArguments));
	// Any script object will do as the function, since the test engine's callFunction does not
	// look at it. A Rect made from no arguments is at hand.
	auto function = IPtr<IScriptObject>::adopt (engine->findClass ("Rect")->create (timerArguments));
	timer->setProperty (1, FVariant (static_cast<FUnknown*> (function.get ()), false));
	FVariant started;
	timer->invoke (0, &timerArguments, started);
	ASSERT_EQ (started.intValue, 1);
	// A cast across the object's bases: the script interface and CmObject, which receives
	// messages, are not derived from each other.
	auto* receiver = dynamic_cast<CmObject*> (timer.get ());
	ASSERT_NE (receiver, nullptr);
	auto tick = [&] {
		auto message = adoptPtr (new FMessage ("Timer"));
		return receiver->handleMessage (message.get ());
	};
	int32 calls = 0;
	int32 depth = 0;
	int32 deepest = 0;
	// On the first tick calls and depth become 1, and the nested tick must return without coming
	// back here. The limit of 3 ends the recursion if it does, so the test fails on deepest and
	// not on a full stack.
	engine->called = [&] () -> int64 {
		calls++;
		deepest = std::max (deepest, ++depth);
		if (depth < 3)
			tick (); // the modal's loop delivers the next tick
		depth--;
		return 1; // going on
	};
	EXPECT_EQ (tick (), 1);
	EXPECT_EQ (calls, 1);
	EXPECT_EQ (deepest, 1) << "the function was entered again inside its own modal";
	tick ();
	EXPECT_EQ (calls, 2) << "the next tick after the call is the function's";
	// The function refers to locals of this test by reference, while the engine lives on until the
	// fixture is gone.
	engine->called = nullptr;
}

TEST_F (SkinScripts, TheSkinObjectKeepsBitmapsUntilTheSkinChanges)
{
	ASSERT_TRUE (UIScriptContext::ensureInstance ());
	UIWizard wizard;
	// The "skin" object works on the current wizard, so the local one has to be current for the
	// calls below.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	FVariant size[] = {FVariant ((int64)4), FVariant ((int64)4)};
	auto made = IPtr<IScriptObject>::adopt (engine->findClass ("Bitmap")->create (argumentsOf (size)));
	FVariant add[] = {FVariant ("dot"), FVariant (static_cast<FUnknown*> (made.get ()), false)};
	ScriptArguments addArguments = argumentsOf (add);
	FVariant result;
	// Method 1 adds the bitmap under the name "dot" to the wizard's description; method 0 looks a
	// name up.
	ASSERT_EQ (object ("skin")->invoke (1, &addArguments, result), kResultOk);
	EXPECT_NE (wizard.getDescription ()->getBitmap ("dot"), nullptr);
	FVariant name[] = {FVariant ("dot")};
	ScriptArguments getArguments = argumentsOf (name);
	FVariant first, second;
	ASSERT_EQ (object ("skin")->invoke (0, &getArguments, first), kResultOk);
	object ("skin")->invoke (0, &getArguments, second);
	EXPECT_EQ (first.object, second.object) << "the same object until the skin changes";
	// After this the kept objects may be made anew. The test asks for an object again but does not
	// compare it with the earlier ones.
	UIWizard::notifyDependents ();
	FVariant third;
	object ("skin")->invoke (0, &getArguments, third);
	EXPECT_NE (third.object, nullptr);
	FVariant missing[] = {FVariant ("none")};
	ScriptArguments missingArguments = argumentsOf (missing);
	FVariant nothing;
	EXPECT_NE (object ("skin")->invoke (0, &missingArguments, nothing), kResultOk);
	// Put back before the local wizard is destroyed, or the current one would be a dead object.
	UIWizard::setCurrent (previous);
}

TEST_F (SkinScripts, GraphicsElementsBuildViewsOnlyWithAScript)
{
	// Two graphics elements, one naming a script the skin has and one naming a script it lacks, so
	// at most one view can come of them.
	const std::string text = R"(<skin><scripts><script name="paint">paint-it</script></scripts><templates>
	  <template name="T"><graphics script="paint" size="0,0,20,10"/><graphics script="missing" size="0,0,5,5"/></template>
	</templates></skin>)";
	UIWizard wizard;
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	// Built once before the context exists. The second build below succeeds on the same
	// description, so a lookup without a context must not be remembered as a failed script.
	auto before = IPtr<UBaseView>::adopt (wizard.createTemplateView ("T", nullptr));
	EXPECT_EQ (before->countChildren (), 0) << "no script context: no graphics view";

	ASSERT_TRUE (UIScriptContext::ensureInstance ());
	int32 runs = 0;
	engine->programs["paint-it"] = [&] { runs++; };
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("T", nullptr));
	ASSERT_EQ (view->countChildren (), 1) << "a missing script makes no view";
	auto* graphics = FCast<UGraphicsView> (static_cast<FObject*> (view->getChildAt (0)));
	ASSERT_NE (graphics, nullptr);
	EXPECT_EQ (graphics->getScript (), wizard.getDescription ()->getScript ("paint")) << "compiled once";
	graphics->draw (URect (0, 0, 20, 10));
	EXPECT_EQ (runs, 1);
}

TEST_F (SkinScripts, LoadingASkinRunsItsOnLoadScript)
{
	// A script named "onLoad" makes the context, any other leaves it unmade. "broken" has a
	// context but no run, "fails" runs once and stays compiled, and the skin loads in all four
	// cases.
	const struct
	{
		const char8* scripts;
		bool contextMade;
		int32 runs;
		bool compiled;
	} cases[] = {
	    {"<script name=\"onLoad\">hello</script>", true, 1, true},
	    {"<script name=\"other\">hello</script>", false, 0, false},
	    {"<script name=\"onLoad\">broken</script>", true, 0, false},
	    {"<script name=\"onLoad\">fails</script>", true, 1, true},
	};
	for (const auto& c : cases)
	{
		const std::string text = std::string ("<skin><scripts>") + c.scripts +
		                         "</scripts><templates><template name=\"T\"/></templates></skin>";
		UIWizard wizard;
		int32 runs = 0;
		// Hides the engine pointer of the same name; the function below writes this flag.
		bool installed = false;
		// Set anew in each pass, because the functions refer to this pass's wizard and counters.
		for (const char8* program : {"hello", "fails"})
			engine->programs[program] = [&] {
				runs++;
				installed = wizard.getDescription () && wizard.getDescription ()->findTemplate ("T");
			};
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << c.scripts;
		EXPECT_EQ (UIScriptContext::instance () != nullptr, c.contextMade) << c.scripts;
		EXPECT_EQ (runs, c.runs) << c.scripts;
		EXPECT_EQ (installed, c.runs > 0) << "the script sees the new skin installed: " << c.scripts;
		EXPECT_NE (wizard.getDescription ()->findTemplate ("T"), nullptr) << "a failing script keeps the skin";
		if (c.contextMade)
		{
			EXPECT_EQ (wizard.getDescription ()->getScript ("onLoad") != nullptr, c.compiled) << c.scripts;
		}
		// The next case has to start without a context, as contextMade is checked against what
		// that case's load did.
		UIScriptContext::deleteInstance ();
	}
}

TEST_F (SkinScripts, AReloadRunsOnLoadAgainAndAMergedTextDoesNot)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "ScriptSkin";
	std::filesystem::create_directories (folder);
	// A real file is needed here, since reloadDescription reads the skin again from where it was
	// loaded.
	std::ofstream (folder / "skin.xml") << R"(<skin><scripts><script name="onLoad">hello</script></scripts></skin>)";
	int32 runs = 0;
	engine->programs["hello"] = [&] { runs++; };
	UIWizard wizard;
	FNPath path;
	path.setNativePath (folder.string ().c_str ());
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (path, error, context)) << String (error).text8 ();
	EXPECT_EQ (runs, 1);
	// The compile name is the skin's base path, then "@" and the script's name.
	EXPECT_EQ (engine->compiledNames.back (), wizard.getDescription ()->getBasePath () + "@onLoad")
	    << "compiled under the skin's name";
	ASSERT_TRUE (wizard.addSkinText (R"(<skin><scripts><script name="onLoad">hello</script></scripts></skin>)"));
	EXPECT_EQ (runs, 1) << "a text merged into the skin brings no scripts";
	ASSERT_TRUE (wizard.reloadDescription (error, context));
	EXPECT_EQ (runs, 2);
}

// The scheme's script class names the first size and the first colour
// property after the scheme's own names.
TEST (SkinScriptScheme, TheFirstSizeAndColourPropertiesCarryTheSchemesNames)
{
	// No engine or context is set up: the scheme object answers for its descriptor on its own.
	auto scheme = adoptPtr (new USScheme);
	const auto* descriptor = static_cast<const ScriptClassDescriptor*> (scheme->getClassDescriptor ());
	ASSERT_NE (descriptor, nullptr);
	EXPECT_STREQ (descriptor->name, "Scheme");
	ASSERT_EQ (descriptor->propertyCount, 2);
	// Ids do not follow the position in the table: the first size has id 0, the first colour, next
	// in the table, has id 24.
	EXPECT_EQ (descriptor->properties[0].id, 0);
	EXPECT_STREQ (descriptor->properties[0].name, UScheme::getSizeName (0));
	EXPECT_EQ (descriptor->properties[1].id, 24);
	EXPECT_STREQ (descriptor->properties[1].name, UScheme::getColorName (0));
	EXPECT_STREQ (descriptor->properties[1].name, "buttonface");
}
