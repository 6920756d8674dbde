#include "plugins/hosting/kpxpluginfomanager.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/builtin/kpxplugmissing.h"
#include "core/fstring.h"
#include "plugins/hosting/kpxpluginfolders.h"
#include "plugins/hosting/plugintestsupport.h"

#include "components/fcomponentregistry.h"
#include "storage/sysfolders.h"
#include "objects/cmarray.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"

#include <filesystem>
#include <fstream>

namespace {

struct PlugInfoManagerTest : plugtest::ModuleTest
{
};

class InfoTestOpener : public FObject, public IOpenPluginEditor
{
public:
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult openEditor () override
	{
		opened++;
		return kResultOk;
	}
	int32 opened = 0;
};

} // namespace

TEST_F (PlugInfoManagerTest, CountsInstancesAndRecordsWhatALiveInstanceReports)
{
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	ASSERT_NE (manager, nullptr);
	FComponentDescription* description = FComponentRegistry::instance ()->findById (vdtestfx::gainId.toTUID ());
	ASSERT_NE (description, nullptr);
	std::vector<IPtr<KpxCtrlInternalEffect>> devices;
	for (int32 i = 0; i < 3; i++)
	{
		devices.push_back (IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect));
		ASSERT_TRUE (devices.back ()->loadPlugin (vdtestfx::gainId, nullptr));
		std::string id = devices.back ()->getNodeId ().text8 ();
		EXPECT_EQ (id.substr (32), "-" + std::to_string (i));
	}
	EXPECT_EQ (manager->countInstances (description), 3);
	devices[1]->suspendPlugin ();
	EXPECT_EQ (manager->countInstances (description), 2);
	EXPECT_EQ (manager->totalUnloadedInstances (description), 1);
	devices.clear ();
	EXPECT_EQ (manager->countInstances (description), 0);
	EXPECT_EQ (manager->totalUnloadedInstances (description), 0);
	auto again = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (again->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_EQ (std::string (again->getNodeId ().text8 ()).substr (32), "-0");

	IPtr<KpxPlugInfo> info = IPtr<KpxPlugInfo>::adopt (manager->getInfo (description));
	ASSERT_TRUE (info);
	EXPECT_TRUE (info->flags & KpxPlugInfo::kGathered);
	EXPECT_TRUE (info->flags & KpxPlugInfo::kSample32);
	EXPECT_FALSE (info->flags & KpxPlugInfo::kInstrument);
	EXPECT_EQ (info->inputArrangement, 3);
	EXPECT_EQ (info->inputBuses, 1);
	String io;
	info->getIoText (io);
	EXPECT_NE (String (io).find (0, " / "), -1);
	FAttributes stored;
	info->storeAttributes (stored);
	KpxPlugInfo back;
	back.loadAttributes (stored);
	EXPECT_EQ (back.classId, info->classId);
	EXPECT_EQ (back.flags, info->flags);

	// Prefetching: the user's switch, unless the class is never prefetched.
	EXPECT_TRUE (manager->isPrefetchEnabled (vdtestfx::gainId));
	EXPECT_TRUE (again->queryPluginUsable () == false);
	EXPECT_TRUE (manager->togglePrefetch (description));
	EXPECT_FALSE (manager->isPrefetchEnabled (vdtestfx::gainId));
	EXPECT_TRUE (again->queryPluginUsable ());
	EXPECT_TRUE (manager->togglePrefetch (description));
	info->flags |= KpxPlugInfo::kNeverPrefetch;
	EXPECT_FALSE (manager->togglePrefetch (description));
	EXPECT_TRUE (manager->cannotPrefetch (vdtestfx::gainId));
	info->flags &= ~KpxPlugInfo::kNeverPrefetch;
}

TEST_F (PlugInfoManagerTest, EditorsOpenQueuedUnderTheGuard)
{
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	auto kept = IPtr<InfoTestOpener>::adopt (new InfoTestOpener);
	auto dropped = IPtr<InfoTestOpener>::adopt (new InfoTestOpener);
	{
		KpxPlugOpenEditorGuard outer;
		{
			KpxPlugOpenEditorGuard inner;
			manager->requestOpenEditor (kept.get ());
			manager->requestOpenEditor (kept.get ()); // queued once
			manager->requestOpenEditor (dropped.get ());
		}
		EXPECT_EQ (kept->opened, 0); // the outer guard still holds them back
		dropped->addRef ();
		InfoTestOpener* raw = dropped.get ();
		dropped = nullptr; // everyone else lets go: only the queue holds it
		raw->release ();
	}
	EXPECT_EQ (kept->opened, 1);
	manager->requestOpenEditor (kept.get ());
	EXPECT_EQ (kept->opened, 2); // no guard: at once

	// The hosted processor's request goes through the queue too.
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	device->getValueByPath ("edit"); // bound, as a skin binds it
	{
		KpxPlugOpenEditorGuard guard;
		EXPECT_EQ (device->requestOpenEditor ("editor"), kResultOk);
		EXPECT_EQ (device->getEditValue ().getValue (), 0);
		EXPECT_EQ (device->findEditorWindow (), nullptr);
	}
	EXPECT_EQ (device->getEditValue ().getValue (), 1);
	// The window opened, with the generic editor of the plug-in's parameters.
	UWindow* window = device->findEditorWindow ();
	ASSERT_NE (window, nullptr);
	UView* editor = KpxCtrlEffect::findEditorView (window);
	ASSERT_NE (editor, nullptr);
	CmArray sliders;
	editor->collectViewsOfClass ("USlider", sliders, true);
	int32 bound = 0;
	for (int32 i = 0; i < sliders.size (); i++)
		if (auto* slider = FCast<UControl> (sliders.at (i)))
			for (int32 p = 0; p < device->countParameterValues (); p++)
				bound += slider->getValue () == device->getParameterValueAt (p) ? 1 : 0;
	EXPECT_EQ (bound, device->countParameterValues ());
	EXPECT_GT (bound, 0);
	window->doClose ();
	EXPECT_EQ (device->getEditValue ().getValue (), 0);
}

TEST_F (PlugInfoManagerTest, GlobalDelegatesByInterface)
{
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	auto object = IPtr<InfoTestOpener>::adopt (new InfoTestOpener);
	FUID face (1, 2, 3, 4);
	ASSERT_TRUE (manager->addGlobalDelegate (FUID (), face, static_cast<FObject*> (object.get ())));
	EXPECT_FALSE (manager->addGlobalDelegate (vdtestfx::gainId, face, static_cast<FObject*> (object.get ())));
	std::vector<const KpxGlobalDelegate*> found;
	manager->collectDelegates (vdtestfx::gainId, found);
	EXPECT_EQ (found.size (), 1u);
	EXPECT_FALSE (manager->removeGlobalDelegate (vdtestfx::gainId, face));
	EXPECT_TRUE (manager->removeGlobalDelegate (FUID (), face));
	std::vector<FUID> compatible;
	EXPECT_EQ (manager->collectCompatibleClassIds (vdtestfx::gainId, compatible), 0);
}

TEST_F (PlugInfoManagerTest, FoldersInSearchOrder)
{
	namespace fs = std::filesystem;
	// The headless scope puts every folder back when it ends.
	fs::path data = scope.root () / "data", local = scope.root () / "local", program = scope.root () / "program";
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, data.string ().c_str ());
	SysFolders::setOverride (SysFolders::kLocalApplicationSupport, local.string ().c_str ());
	SysFolders::setOverride (SysFolders::kProgramFolder, program.string ().c_str ());

	std::vector<std::string> folders;
	EXPECT_EQ (KpxFolders::collectPluginFolders (folders), 4);
	EXPECT_EQ (folders, (std::vector<std::string> {(data / "KPX3").string (), "/usr/local/lib/KPX3", "/usr/lib/KPX3",
	                                               (program / "KPX3").string ()}));

	FComponentDescription* description = FComponentRegistry::instance ()->findById (vdtestfx::gainId.toTUID ());
	ASSERT_NE (description, nullptr);
	std::string presets = KpxFolders::userPresetFolder (vdtestfx::gainId);
	if (description->getVendor () && *description->getVendor ())
	{
		EXPECT_EQ (presets.rfind ((data / "KPX3 Presets").string (), 0), 0u);
		EXPECT_EQ (presets.find ('.', data.string ().size () + 1), std::string::npos); // dots became "_"
	}
	EXPECT_TRUE (KpxFolders::userPresetFolder (FUID (9, 9, 9, 9)).empty ());

	// An XML file only in the user's folder is found with the first folder only.
	std::vector<std::string> xmlFolders;
	KpxFolders::collectXmlFolders (xmlFolders, vdtestfx::gainId);
	ASSERT_GE (xmlFolders.size (), 3u);
	EXPECT_EQ (xmlFolders[0], (data / "KPX XMLs").string ());
	std::string below = xmlFolders[0];
	if (KpxFolders::appendVendorAndName (below, vdtestfx::gainId))
	{
		fs::create_directories (below);
		std::ofstream (below + "/Quick Controls 8 Cells.xml") << "<x/>";
		EXPECT_TRUE (KpxFolders::findXmlFile (vdtestfx::gainId, "Quick Controls 8 Cells", false).empty ());
		EXPECT_EQ (KpxFolders::findXmlFile (vdtestfx::gainId, "Quick Controls 8 Cells", true),
		           below + "/Quick Controls 8 Cells.xml");
	}
	EXPECT_EQ (String (KpxFolders::presetFileType ().getMimeType ()), String ("application/x-kpx3-preset"));
}

// Folder and plug-in names beyond ASCII: the paths are UTF-8 throughout, as
// the file system names them, so a folder made from one is the folder found.
TEST_F (PlugInfoManagerTest, FoldersAndNamesBeyondAsciiAreOnePath)
{
	namespace fs = std::filesystem;
	const fs::path data = scope.root () / "D\xC3\xA4t\xC3\xA4";
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, data.string ().c_str ());
	FComponentDescription* description = FComponentRegistry::instance ()->findById (vdtestfx::gainId.toTUID ());
	ASSERT_NE (description, nullptr);
	if (!description->getVendor () || !*description->getVendor ())
		GTEST_SKIP () << "the test plug-in names no vendor";
	const String before (description->getName ());
	description->setName ("G\xC3\xA4in Test"); // UTF-8
	const std::string presets = KpxFolders::userPresetFolder (vdtestfx::gainId);
	EXPECT_EQ (presets.rfind ((data / "KPX3 Presets").string (), 0), 0u) << presets;
	EXPECT_EQ (fs::path (presets).filename ().string (), "G\xC3\xA4in Test");
	std::vector<std::string> xmlFolders;
	KpxFolders::collectXmlFolders (xmlFolders, vdtestfx::gainId);
	ASSERT_FALSE (xmlFolders.empty ());
	std::string below = xmlFolders[0];
	ASSERT_TRUE (KpxFolders::appendVendorAndName (below, vdtestfx::gainId));
	fs::create_directories (below);
	std::ofstream (below + "/Quick Controls 8 Cells.xml") << "<x/>";
	EXPECT_EQ (KpxFolders::findXmlFile (vdtestfx::gainId, "Quick Controls 8 Cells", true),
	           below + "/Quick Controls 8 Cells.xml");
	description->setName (KpxFolders::pathOfText (before).c_str ());
}

TEST_F (PlugInfoManagerTest, ARescanDropsPlaceholdersOfPluginsFoundAgain)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// A project read while the plug-in was missing registered its placeholder.
	ASSERT_TRUE (registerMissingPluginClass (String ("Test Gain"), vdtestfx::gainId, false));
	int32 before = 0;
	for (int32 i = 0; i < registry->countDescriptions (); i++)
		if (registry->getDescription (i)->getClassId () == vdtestfx::gainId)
			before++;
	EXPECT_EQ (before, 2);
	KpxPlugInfoManager::instance ()->rescanModules ();
	int32 after = 0;
	for (int32 i = 0; i < registry->countDescriptions (); i++)
		if (registry->getDescription (i)->getClassId () == vdtestfx::gainId)
			after++;
	EXPECT_EQ (after, 1);
	EXPECT_FALSE (isMissingPluginDescription (registry->findById (vdtestfx::gainId.toTUID ())));
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_FALSE (device->queryPluginFlag1 ()); // the real plug-in, not the placeholder
	device = nullptr;
	while (registry->findById (Kpx::kMissingControllerClassId.toTUID ()))
		registry->removeById (Kpx::kMissingControllerClassId.toTUID ());
}
