#include "core/iptr.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

std::string readResourceText (FStream* stream)
{
	std::string text;
	char buffer[64];
	int32 got = 0;
	while (stream->read (buffer, sizeof buffer, &got) == kResultOk && got > 0)
		text.append (buffer, (size_t)got);
	return text;
}

} // namespace

TEST (Resources, BundleFilesByNameAndNumberedOnesMissing)
{
	uitest::HeadlessScope scope;
	const std::filesystem::path resources = scope.programFolder () / "Resources";
	std::filesystem::create_directories (resources / "skins");
	std::ofstream (resources / "top.xml") << "top";
	std::ofstream (resources / "skins" / "inner.xml") << "inner text";
	std::ofstream (scope.programFolder () / "outside.xml") << "outside";

	// Before the UI controller exists there is no application default.
	UResource early (UResource::kData, u"top.xml", nullptr);
	EXPECT_EQ (early.openStream (), nullptr);
	EXPECT_EQ (early.getSize (), 0);

	UController controller (1);
	struct Case
	{
		const char16* name;
		const char* content; // null: not found
	} cases[] = {
	    {u"top.xml", "top"},
	    {u"skins/inner.xml", "inner text"},
	    {u"inner.xml", nullptr}, // a name without a folder part is looked up at the top
	    {u"skins", nullptr},     // a folder is no resource
	    {u"top", nullptr},       // the extension belongs to the name
	    {u"../outside.xml", nullptr},
	    {u"skins/../../outside.xml", nullptr},
	    {u"/etc/hostname", nullptr},
	    {u"", nullptr},
	};
	for (const Case& c : cases)
	{
		// Kind 0 is a picture: a name is looked up in the bundle all the same.
		UResource resource (UResource::kPicture, c.name, nullptr);
		auto stream = IPtr<FStream>::adopt (resource.openStream ());
		SCOPED_TRACE (vdtest::utf8 (c.name));
		if (!c.content)
		{
			EXPECT_EQ (stream.get (), nullptr);
			EXPECT_EQ (resource.getSize (), 0);
			continue;
		}
		ASSERT_TRUE (stream);
		EXPECT_EQ (readResourceText (stream.get ()), c.content);
		EXPECT_EQ (resource.getSize (), (int32)std::strlen (c.content));
	}

	// The size is measured once.
	UResource measured (UResource::kText, u"skins/inner.xml", nullptr);
	EXPECT_EQ (measured.getSize (), 10);
	std::ofstream (resources / "skins" / "inner.xml") << "much longer text now";
	EXPECT_EQ (measured.getSize (), 10);

	// Another bundle's resource folder as the module.
	auto other = IPtr<FNPath>::adopt (new FNPath (FPath::kFolder));
	other->setNativePath ((resources / "skins").string ().c_str ());
	UResource inModule (UResource::kData, u"inner.xml", other.get ());
	auto fromModule = IPtr<FStream>::adopt (inModule.openStream ());
	EXPECT_TRUE (fromModule);

	// Numbered resources: no classic resource file, so nothing is found.
	for (int32 kind = -1; kind <= 4; kind++)
	{
		UResource numbered (kind, 128, nullptr);
		EXPECT_EQ (numbered.loadHandle (), nullptr);
		EXPECT_EQ (numbered.openStream (), nullptr);
		EXPECT_EQ (numbered.getSize (), 0);
	}
	EXPECT_EQ (UResource::typeCodeOf (UResource::kText), 0x54455854u);
	EXPECT_EQ (UResource::typeCodeOf (4), 0u);
}
