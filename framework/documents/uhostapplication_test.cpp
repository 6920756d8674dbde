/*
 * Exercises the plug-in side of the host application through its interfaces: texts, buffer sizes,
 * menu items and the answers an application supplies itself. The first test reaches the host as a
 * plug-in does, through the interface container; the last takes the static context directly and
 * puts its own application behind it. Texts kept from first answers are static state shared by the
 * tests, so the fixture empties them when it ends. The menu test starts without a menu bar and
 * installs one halfway, to see both sets of answers.
 */
#include "framework/documents/uhostapplication.h"

#include "components/interfacecontainer.h"
#include "components/iplugview.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/imenu.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The base classes are built before the app member and destroyed after the destructor body, so the
// application is released while the headless platform and the command manager still exist.
struct HostScope : uitest::HeadlessScope, commandtest::ManagerScope
{
	GApplication* app = new GApplication (1, "Host");
	~HostScope ()
	{
		// A name kept from this test would otherwise still be answered in the next one.
		UHostApplication::forgetTexts ();
		if (UController* controller = app->getController ())
			controller->setMenuBar (nullptr);
		app->release ();
	}
	/** A menu bar with the menu "Tools": A, separator, B, separator, C. */
	UMenu* installTools ()
	{
		auto* bar = new UMenuBar;
		auto* tools = new UMenu (u"Tools");
		tools->setName ("Tools");
		// The title ~-~ makes a separator, so the separators sit at indexes 1 and 3.
		for (const char16* title : {u"A", u"~-~", u"B", u"~-~", u"C"})
			tools->appendItem (title, 0, nullptr);
		bar->appendMenu (tools);
		app->getController ()->setMenuBar (bar);
		return tools;
	}
	// Separators become a dash, so one vector comparison checks order and kind together.
	static std::vector<std::string> titles (UMenu* menu)
	{
		std::vector<std::string> out;
		for (int32 i = 0; i < menu->countItems (); i++)
			out.push_back (menu->getItem (i)->isSeparator () ? "-" : std::string (menu->getItem (i)->getTitle ().text8 ()));
		return out;
	}
};

// The caller takes over the reference, which is why the test adopts it. The downcast holds only
// when the factory's pointer is the FUnknown part of IHostMenuBar itself.
IHostMenuBar* newHostMenuBar ()
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IHostMenuBar::iid.toTUID ());
	return static_cast<IHostMenuBar*> (made);
}

} // namespace

TEST (HostApplication, TextsPathsAndTranslation)
{
	HostScope scope;
	UHostApplication::forgetTexts ();
	// The plug-in context is found through the interface container.
	void* found = nullptr;
	ASSERT_EQ (InterfaceContainer::instance ().queryInterface (IHostApplicationObsolete::iid.toTUID (), &found), kResultOk);
	auto* host = static_cast<IHostApplicationObsolete*> (found);
	void* second = nullptr;
	EXPECT_EQ (InterfaceContainer::instance ().queryInterface (IHostApplicationObsolete::iid2.toTUID (), &second), kResultOk);
	EXPECT_EQ (second, found);
	void* none = nullptr;
	EXPECT_EQ (static_cast<FUnknown*> (host)->queryInterface (IHostMenuBar::iid.toTUID (), &none), kNoInterface);

	// Name: empty before the application has one, then the first kept.
	scope.app->setApplicationName (u"");
	// An empty name is not kept: the call after the next rename asks the application again. The
	// first non-empty answer then stays, whatever the application is called later.
	UHostApplication::forgetTexts ();
	EXPECT_STREQ (host->getName (), "");
	scope.app->setApplicationName (u"Velora Test");
	EXPECT_STREQ (host->getName (), "Velora Test");
	scope.app->setApplicationName (u"Other");
	EXPECT_STREQ (host->getName (), "Velora Test") << "the first answer stays";
	EXPECT_EQ (std::u16string (host->getName16 ()), u"Velora Test");

	// Translation: the size must be larger than the text.
	char8 buffer[16];
	std::memset (buffer, 'x', sizeof buffer);
	// "Cancel" has 6 characters and needs 7 bytes with its zero. Size 6 therefore leaves an empty
	// text and size 7 the whole word; a text is not cut to fit.
	EXPECT_EQ (host->translate ("Cancel", buffer, 6), kResultOk);
	EXPECT_STREQ (buffer, "") << "as long as the size: empty";
	EXPECT_EQ (buffer[1], 'x') << "nothing written past the zero";
	EXPECT_EQ (host->translate ("Cancel", buffer, 7), kResultOk);
	EXPECT_STREQ (buffer, "Cancel");
	EXPECT_EQ (host->translate (nullptr, buffer, 7), kInvalidArgument);
	EXPECT_EQ (host->translate ("Cancel", buffer, 0), kInvalidArgument);

	char8 language[IHostApplicationObsolete::kLanguageSize];
	EXPECT_EQ (host->getLanguage (language), kResultOk);
	EXPECT_LT (std::strlen (language), sizeof language);
	char8 path[IHostApplicationObsolete::kPathSize];
	// The operation takes the address of a pointer to the buffer, so the array needs a pointer
	// variable of its own.
	char8* holder = path;
	EXPECT_EQ (host->getApplicationPath (&holder), kResultOk);
	EXPECT_LT (std::strlen (path), sizeof path);
	// Just a non-null starting value, not dereferenced: it proves that getNullObject really stores
	// null.
	FUnknown* object = reinterpret_cast<FUnknown*> (host);
	EXPECT_EQ (host->getNullObject (&object), kResultOk);
	EXPECT_EQ (object, nullptr);
	// Without a delegate even a null holder gives kResultFalse; once a delegate is set, the same
	// call gives kInvalidArgument, as the last test shows.
	EXPECT_EQ (host->passToServiceObject (nullptr), kResultFalse);
	EXPECT_EQ (host->getHostVersion ("project"), -1) << "the application offers no version info";
	EXPECT_EQ (host->openFile (nullptr, nullptr), kResultFalse);
}

TEST (HostApplication, MenuItemsComeAndGo)
{
	HostScope scope;
	// Declared after the scope, so this reference goes before the application does.
	auto bar = IPtr<IHostMenuBar>::adopt (newHostMenuBar ());
	ASSERT_TRUE (bar);
	void* face = nullptr;
	EXPECT_EQ (bar->queryInterface (IMenuBar::iid.toTUID (), &face), kNoInterface) << "no menu bar yet";
	EXPECT_EQ (bar->addItem (7, "Tools", u"Plug", 0, "Plug", "Run"), kResultRefused);

	UMenu* tools = scope.installTools ();
	ASSERT_EQ (bar->queryInterface (IMenuBar::iid.toTUID (), &face), kResultOk);
	// The successful query counted a reference for the caller, which is given back here.
	static_cast<FUnknown*> (face)->release ();
	EXPECT_EQ (bar->addItem (7, "Nowhere", u"Plug", 0, "Plug", "Run"), kInvalidArgument);
	// Separator numbers start at 0: number 1 is the second separator, at index 3. P1 takes that
	// index and the separator moves to 4.
	EXPECT_EQ (bar->addItem (7, "tools", u"P1", 1, "Plug", "Run"), kResultOk) << "menus found ignoring case";
	EXPECT_EQ (HostScope::titles (tools), (std::vector<std::string>{"A", "-", "B", "P1", "-", "C"}));
	EXPECT_EQ (bar->addItem (7, "Tools", u"P2", 5, "Plug", "Other"), kResultOk);
	EXPECT_EQ (HostScope::titles (tools).back (), "P2") << "fewer separators: appended";
	UMenuItem* added = tools->getItem (3);
	// The id as decimal text is the item's name, so removeItems (7) finds P1 and P2 although they
	// run different commands.
	EXPECT_EQ (added->getName (), String ("7"));
	EXPECT_TRUE (added->getFlags () & UMenuItem::kContributed);
	EXPECT_EQ (added->getTarget (), scope.manager.findCommand ("Plug", "Run"));

	EXPECT_EQ (bar->removeItems (7), kResultOk);
	EXPECT_EQ (HostScope::titles (tools), (std::vector<std::string>{"A", "-", "B", "-", "C"})) << "both items of the id";
}

// The version numbers come from the application's own IHostVersionInfo, by
// kind; values passed to the service object reach the application's host
// delegate through its IHostServiceObject. Without either the neutral
// answers stay (-1, 1).
TEST (HostApplication, HostVersionsAndTheServiceObjectComeFromTheApplication)
{
	// The query and counting overrides send calls through either base to the application's single
	// reference count.
	struct VersionedApplication : GApplication, IHostVersionInfo
	{
		VersionedApplication () : GApplication (1, "Versioned") {}
		tresult queryInterface (const TUID _iid, void** obj) override
		{
			if (IHostVersionInfo::iid.equals (_iid))
			{
				addRef ();
				*obj = static_cast<IHostVersionInfo*> (this);
				return kResultOk;
			}
			return GApplication::queryInterface (_iid, obj);
		}
		uint32 addRef () override { return GApplication::addRef (); }
		uint32 release () override { return GApplication::release (); }
		// Null is ruled out before strcmp, which must not be given one. The comparison is exact,
		// so "mixer" gives 650 and "Mixer" -1.
		int32 getHostVersion (const char8* kind) override { return kind && std::strcmp (kind, "mixer") == 0 ? 650 : -1; }
	};
	struct Service : CmObject, IHostServiceObject
	{
		void* taken = nullptr;
		tresult queryInterface (const TUID _iid, void** obj) override
		{
			if (IHostServiceObject::iid.equals (_iid))
			{
				addRef ();
				*obj = static_cast<IHostServiceObject*> (this);
				return kResultOk;
			}
			return CmObject::queryInterface (_iid, obj);
		}
		uint32 addRef () override { return CmObject::addRef (); }
		uint32 release () override { return CmObject::release (); }
		tresult takeServiceValue (void* value) override
		{
			taken = value;
			return kResultOk;
		}
	};
	// Locals are destroyed in reverse order, so the application goes before the commands and the
	// headless platform it was built on.
	uitest::HeadlessScope headless;
	commandtest::ManagerScope commands;
	auto application = IPtr<VersionedApplication>::adopt (new VersionedApplication);
	IHostApplicationObsolete& host = UPluginContext::instance ();
	EXPECT_EQ (host.getHostVersion ("mixer"), 650);
	EXPECT_EQ (host.getHostVersion ("Mixer"), -1);
	EXPECT_EQ (host.getHostVersion (nullptr), -1);

	// The host removes one level of indirection: it is given &holder, reads holder and passes that
	// on, so the service receives &value.
	int32 value = 42;
	void* holder = &value;
	EXPECT_EQ (host.passToServiceObject (&holder), kResultFalse) << "no delegate";
	auto plain = IPtr<CmObject>::adopt (new CmObject);
	application->setHostDelegate (plain.get ());
	EXPECT_EQ (host.passToServiceObject (&holder), kResultFalse) << "a delegate without the face";
	auto service = IPtr<Service>::adopt (new Service);
	application->setHostDelegate (service.get ());
	EXPECT_EQ (host.passToServiceObject (nullptr), kInvalidArgument);
	EXPECT_EQ (host.passToServiceObject (&holder), kResultOk);
	EXPECT_EQ (service->taken, &value);
	// Taken back while the service still lives: it was declared after the application and its own
	// pointer is dropped first.
	application->setHostDelegate (nullptr);
}
