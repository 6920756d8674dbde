#include "ui/skins/uplugskin.h"

#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"
#include "ui/controllers/icontroller.h"
#include "ui/controllers/uplugincontroller.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uplugguard.h"
#include "ui/views/uplugviewobsolete.h"
#include "ui/base/uplugrecords.h"

#include <algorithm>
#include <vector>

DEFINE_FCLASS (UPlugFileSys, &FFileSystem::metaClass, 0);

namespace
{

/** The longest skin text taken from a plug-in (bytes). */
constexpr int32 kMaxPlugSkinText = 16 << 20;

/** The description's file system for one build, reset however it ends. */
class PlugSkinFileSystemScope
{
public:
	PlugSkinFileSystemScope (UIDescription* description, FFileSystem* system) : description (description)
	{
		description->setFileSystem (system, "");
	}
	~PlugSkinFileSystemScope () { description->setFileSystem (nullptr, nullptr); }
	PlugSkinFileSystemScope (const PlugSkinFileSystemScope&) = delete;
	PlugSkinFileSystemScope& operator= (const PlugSkinFileSystemScope&) = delete;

private:
	UIDescription* description;
};

} // namespace

//--- UPlugFileSys ------------------------------------------------------------

UPlugFileSys::UPlugFileSys (IPlugFileAccess* theAccess, UPlugGuard* theGuard) : access (theAccess), guard (theGuard)
{
	if (access)
		runGuarded (guard, [&] { access->addRef (); });
}

UPlugFileSys::UPlugFileSys (const UPlugFileSys& other) : FFileSystem (other), access (other.access), guard (other.guard)
{
	if (access)
		runGuarded (guard, [&] { access->addRef (); });
}

UPlugFileSys::~UPlugFileSys ()
{
	guardedRelease (access, guard);
}

int32 UPlugFileSys::sizeOf (const FPath& path, std::string& text)
{
	String full;
	path.getFullPath (full);
	text = full.text8 ();
	int32 size = 0;
	if (!runGuarded (guard, [&] {
		    if (access->readFile (text.c_str (), nullptr, &size) != kResultOk)
			    size = 0;
	    }))
		return 0;
	return size;
}

FStream* UPlugFileSys::openStream (const FPath& path, int32 flags, int32* error)
{
	if (!access || (flags & ~(kStreamRead | 0x04)) != 0)
		return nullptr;
	std::string text;
	const int32 size = sizeOf (path, text);
	if (size < 1 || size > kMaxFileSize)
		return nullptr;
	auto buffer = std::make_unique<uint8[]> ((size_t)size);
	int32 got = size;
	if (!runGuarded (guard, [&] {
		    if (access->readFile (text.c_str (), buffer.get (), &got) != kResultOk)
			    got = 0;
	    }))
		return nullptr;
	// Whatever the plug-in reports, the stream covers no more than the buffer.
	got = std::clamp (got, 0, size);
	if (got < 1)
		return nullptr;
	// The stream owns a copy: it stays valid however long its holder keeps it.
	auto* stream = new FMemoryStream;
	int32 written = 0;
	stream->write (buffer.get (), got, &written);
	stream->seek (0, IBStream::kSeekSet, nullptr);
	return stream;
}

bool UPlugFileSys::closeStream (FStream* stream)
{
	if (!FCast<FMemoryStream> (stream))
		return false;
	stream->release ();
	return true;
}

int64 UPlugFileSys::getFileSize (const FPath& path)
{
	if (!access)
		return 0;
	std::string text;
	return std::max (sizeOf (path, text), 0);
}

int64 UPlugFileSys::getStreamSize (FStream* stream)
{
	auto* memory = FCast<FMemoryStream> (stream);
	return memory ? memory->getSize () : 0;
}

//--- createPlugInSkinView ----------------------------------------------------

namespace
{

/** An older plug-in's view of that name, placed in a base view of the size
 * the plug-in gives; null when it gives no usable size or no view. */
UBaseView* createOldStyleView (IPlugViewProviderObsolete* provider, const char8* viewName, UPlugGuard* guard)
{
	Kpx::ViewRect rect {0, 0, 0, 0};
	bool sized = false;
	runGuarded (guard, [&] { sized = provider->getViewSize (viewName, &rect) == kResultOk; });
	int32 width = 0, height = 0;
	if (!sized || !plugViewExtent (rect, width, height))
		return nullptr;
	IPlugViewObsolete* plugView = nullptr;
	// The plug-in may write into the rectangle it is handed: it gets a copy,
	// so the checked one stays the base view's.
	Kpx::ViewRect handed = rect;
	runGuarded (guard, [&] {
		if (provider->createView (viewName, &handed, &plugView) != kResultOk)
			plugView = nullptr;
	});
	if (!plugView)
		return nullptr;
	// The view the plug-in made may have answered another size: the base
	// view keeps the one it was asked for.
	UView* shown =
	    UPlugViewObsolete::wrap (plugView, URect (0, 0, width, height), nullptr, guard ? guard->getPlugName ().text16 () : nullptr);
	if (!shown)
		return nullptr;
	auto* base = new UBaseView (toURect (rect), 0, nullptr);
	base->addView (shown);
	return base;
}

} // namespace

UBaseView* createPlugInSkinView (FUnknown* plugin, const char8* viewName, IController* hostController, UPlugGuard* guard)
{
	IPlugSkinProvider* provider = guardedQuery<IPlugSkinProvider> (plugin, guard);
	if (!provider)
	{
		// An older plug-in offers its old-style view instead of a skin.
		IPlugViewProviderObsolete* older = guardedQuery<IPlugViewProviderObsolete> (plugin, guard);
		if (!older)
			return nullptr;
		UBaseView* view = createOldStyleView (older, viewName, guard);
		guardedRelease (older, guard);
		return view;
	}
	// The template name is read within its buffer, whatever the plug-in put
	// there; the text within the size it answered.
	char8 templateName[IPlugSkinProvider::kTemplateNameSize + 1] = {};
	int32 size = 0;
	bool ok = false;
	if (!runGuarded (guard, [&] { ok = provider->getSkin (viewName, templateName, nullptr, &size) == kResultOk; }))
		ok = false;
	std::vector<char8> text;
	FUnknown* controller = nullptr;
	if (ok && size > 0 && size <= kMaxPlugSkinText)
	{
		text.assign ((size_t)size, 0);
		int32 got = size;
		bool filled = false;
		if (!runGuarded (guard, [&] { filled = provider->getSkin (viewName, nullptr, text.data (), &got) == kResultOk; }))
			filled = false;
		ok = filled;
		if (ok && got >= 0 && got < size)
			text.resize ((size_t)got);
		runGuarded (guard, [&] {
			if (provider->getController (viewName, &controller) != kResultOk)
				controller = nullptr;
		});
	}
	else
		ok = false;
	templateName[IPlugSkinProvider::kTemplateNameSize] = 0;
	UBaseView* view = nullptr;
	if (ok && !text.empty ())
	{
		// A wizard of our own that never becomes the process's current one.
		UIWizard* before = UIWizard::setCurrent (nullptr);
		UIWizard::setCurrent (before);
		auto wizard = std::make_unique<UIWizard> ();
		UIWizard::setCurrent (before);
		wizard->addSkinText (text.data (), (int32)text.size ());
		if (UIDescription* description = wizard->getDescription ())
		{
			IPlugFileAccess* access = guardedQuery<IPlugFileAccess> (plugin, guard);
			auto files = IPtr<UPlugFileSys>::adopt (new UPlugFileSys (access, guard));
			guardedRelease (access, guard);
			PlugSkinFileSystemScope scope (description, files.get ());
			auto wrapper = IPtr<UPluginController>::adopt (new UPluginController (controller));
			wrapper->setDelegate (hostController);
			UIWizard* previous = UIWizard::setCurrent (wizard.get ());
			view = wizard->createTemplateView (templateName, static_cast<IController*> (wrapper.get ()));
			UIWizard::setCurrent (previous);
		}
	}
	guardedRelease (controller, guard);
	guardedRelease (provider, guard);
	return view;
}
