// A plug-in object of our own for tests and the fuzz target: it supplies a
// template name (written into the whole buffer, unterminated, when it fills
// it), a skin text, its controller (none here) and files, each as bytes
// given to it; a lying one reports more file bytes than it writes.
// OldStylePlugIn is a plug-in of the older kind: no skin, an old-style view
// of the size it keeps.
#pragma once

#include "objects/cmobject.h"
#include "core/iptr.h"
#include "ui/skins/uplugskin.h"
#include "ui/views/uplugviewtestsupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace uitest {

class TestSkinPlugIn : public CmObject, public IPlugSkinProvider, public IPlugFileAccess
{
public:
	DECLARE_ABSTRACT_CMCLASS (TestSkinPlugIn, CmObject)

	std::string templateName;
	std::string skin;
	std::map<std::string, std::string> files; // by path; "*" answers every path
	bool liesAboutSizes = false;
	bool offersFiles = true;
	int32 reads = 0;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugSkinProvider::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugSkinProvider*> (this);
			return kResultOk;
		}
		if (IPlugFileAccess::iid.equals (_iid) && offersFiles)
		{
			addRef ();
			*obj = static_cast<IPlugFileAccess*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult getController (const char8*, FUnknown** controller) override
	{
		*controller = nullptr;
		return kResultFalse;
	}
	tresult getSkin (const char8*, char8* nameBuffer, char8* text, int32* size) override
	{
		if (nameBuffer)
			std::memcpy (nameBuffer, templateName.data (), std::min<size_t> (templateName.size () + 1, kTemplateNameSize));
		if (text && size)
			std::memcpy (text, skin.data (), std::min<size_t> (skin.size (), (size_t)std::max (*size, 0)));
		if (size)
			*size = (int32)skin.size ();
		return kResultOk;
	}
	tresult readFile (const char8* path, void* buffer, int32* size) override
	{
		auto it = files.find (path);
		if (it == files.end ())
			it = files.find ("*");
		if (it == files.end () || !size)
			return kResultFalse;
		const int32 length = (int32)it->second.size ();
		if (!buffer)
		{
			*size = liesAboutSizes ? length + 64 : length;
			return kResultOk;
		}
		reads++;
		std::memcpy (buffer, it->second.data (), (size_t)std::min (length, *size));
		*size = liesAboutSizes ? *size + 64 : std::min (length, *size);
		return kResultOk;
	}
};

/** An older plug-in: it offers only its old-style view, of the size it
 * keeps; in throwing mode every call raises. */
class OldStylePlugIn : public FObject, public IPlugViewProviderObsolete
{
public:
	Kpx::ViewRect size{0, 0, 140, 90};
	bool throws = false;
	bool makesView = true;
	bool scribbles = false; ///< createView writes an absurd rectangle into the one it is handed
	IPtr<TestOldPlugView> view = IPtr<TestOldPlugView>::adopt (new uitest::TestOldPlugView);
	std::string asked;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugViewProviderObsolete::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugViewProviderObsolete*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult getViewSize (const char8* name, Kpx::ViewRect* rect) override
	{
		if (throws)
			throw std::runtime_error ("old plug-in fault");
		asked = name;
		*rect = size;
		return kResultOk;
	}
	tresult createView (const char8*, Kpx::ViewRect* rect, IPlugViewObsolete** out) override
	{
		*out = nullptr;
		if (scribbles && rect)
			*rect = Kpx::ViewRect{INT32_MIN, 0, INT32_MAX, 1 << 30};
		if (!makesView)
			return kResultFalse;
		view->addRef ();
		*out = view.get ();
		return kResultOk;
	}
};

} // namespace uitest
