// Test support of the hosting tests: the test plug-in module copied into a
// bundle of a temporary folder and added to the component registry as the
// module scan adds an outside module, under a headless user interface with
// a controller (so the main thread is known); everything is taken out again
// at the end.
#pragma once

#include "plugins/testplugs/vdtestfx.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/interfacecontainer.h"
#include "core/fmessenger.h"
#include "core/sysdynlib.h"
#include "plugins/hosting/kpxhostobjects.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "storage/fattributewriter.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "vdtest/fixtures.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace plugtest {

/** The device's state set as its straight writer writes it (a set of its
 * own); empty when the write failed. */
inline std::vector<uint8> straightStateBytes (KpxCtrlInternalEffect& device)
{
	FMemoryStream bytes;
	FAttributeWriter writer (bytes);
	writer.beginSet ();
	const bool written = device.writeStoredEntries (writer);
	writer.end ();
	if (!written || !writer.isComplete ())
		return {};
	return std::vector<uint8> (bytes.getData (), bytes.getData () + bytes.getSize ());
}

/** The gain a Test Gain component state holds (eight bytes); -1 for any
 * other state. */
inline double storedGain (FMemoryStream& state)
{
	double gain = -1;
	if (state.getSize () == 8)
		std::memcpy (&gain, state.getData (), 8);
	return gain;
}

/** A bundle of the module file (its executable "<name>.so") with its
 * Info.plist. */
inline void installModuleBundle (const std::filesystem::path& bundle, const std::filesystem::path& file,
                                 const char* name, const char* identifier)
{
	namespace fs = std::filesystem;
	fs::path machine = bundle / "Contents" / SysDynLib::machineFolderName ();
	fs::create_directories (machine);
	fs::copy_file (file, machine / (std::string (name) + ".so"));
	std::ofstream (bundle / "Contents" / "Info.plist")
	    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
	    << "\t<key>CFBundleIdentifier</key>\n\t<string>" << identifier << "</string>\n"
	    << "\t<key>CFBundleName</key>\n\t<string>" << name << "</string>\n"
	    << "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n</dict>\n</plist>\n";
}

inline void installBundle (const std::filesystem::path& bundle)
{
	installModuleBundle (bundle, std::filesystem::path (vdtest::programFolder ()) / "vdtestfx.so", "TestFx",
	                     "org.example.testfx");
}

struct ModuleTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	std::filesystem::path bundle;

	void SetUp () override
	{
		bundle = scope.root () / "TestFx.bundle";
		installBundle (bundle);
		InterfaceContainer::instance ().remove (static_cast<Kpx::IHostApplication*> (&KpxHostContext::instance ()));
		InterfaceContainer::instance ().add (static_cast<Kpx::IHostApplication*> (&KpxHostContext::instance ()));
		auto path = IPtr<FNPath>::adopt (new FNPath (vdtest::utf16 (bundle.string ()).c_str (), FPath::kFolder));
		ASSERT_TRUE (FComponentRegistry::instance ()->addModule (*path));
	}
	void TearDown () override
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		for (const FUID* id : {&vdtestfx::gainId, &vdtestfx::gainControllerId, &vdtestfx::synthId, &vdtestfx::sideChainId,
		                       &vdtestfx::controlledSynthId, &vdtestfx::failId,
		                       &vdtestfx::throwId, &vdtestfx::rogueId, &vdtestfx::remoteId, &vdtestfx::remoteOffId,
		                       &Kpx::kChannelEqClassId, &Kpx::kInputFilterClassId, &Kpx::kChannelCompressorClassId,
		                       &Kpx::kMixConverterClassId})
			registry->removeById (id->toTUID ());
		int32 index = registry->indexOfModule (u"TestFx");
		if (index >= 0)
			if (FModuleBase* module = registry->takeModuleAt (index))
				module->release ();
		registry->getCachePool ()->removeGroup ("Components/TestFx", 0);
		InterfaceContainer::instance ().remove (static_cast<Kpx::IHostApplication*> (&KpxHostContext::instance ()));
	}

	/** One pass of the main loop's message delivery. */
	static void deliverPosted () { FMessenger::instance ()->dispatchPending (); }

	template <class Face = vdtestfx::ITestProbe> static int64 probe (FUnknown* object, int32 what)
	{
		vdtestfx::ITestProbe* face = nullptr;
		if (!object || object->queryInterface (vdtestfx::ITestProbe::iid.toTUID (), (void**)&face) != kResultOk)
			return -1;
		int64 value = face->probe (what);
		face->release ();
		return value;
	}
};

} // namespace plugtest
