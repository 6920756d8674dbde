// The headless native view of a plug-in editor: a record of the rectangle a
// plug-in view reserves in its window, with a token for its native view
// (the record's address) and the desktop's platform type, so a plug-in view
// attaches its editor here as it would on the desktop. Made only for a view
// in a window that has a headless platform window.
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"

#include "ui/desktop/uwindow.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/platform/iplugviewwrapper.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{

struct PlugViewState
{
	std::vector<HeadlessServices::RecordedPlugViewWrapper*> wrappers; // alive now
	bool available = true;
};

PlugViewState& plugViewState ()
{
	static PlugViewState state;
	return state;
}

class HeadlessPlugViewWrapper final : public IPlugViewWrapperView
{
public:
	explicit HeadlessPlugViewWrapper (UView* view)
	{
		record.view = view;
		plugViewState ().wrappers.push_back (&record);
	}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (FUID (_iid) == FUnknown::iid)
		{
			addRef ();
			*obj = static_cast<FUnknown*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return ++refCount; }
	uint32 release () override
	{
		uint32 left = --refCount;
		if (left == 0)
			delete this;
		return left;
	}

	void* getNativeView () override { return &record; }
	void setRect (const Rect& windowRect) override
	{
		record.rect = windowRect;
		record.log.push_back ("rect");
	}
	const char8* getPlatformType () override { return kPlugViewX11Window; }
	tresult attachedView (FUnknown*) override { return kNotImplemented; }
	tresult removedView (FUnknown*) override { return kNotImplemented; }

private:
	~HeadlessPlugViewWrapper ()
	{
		auto& list = plugViewState ().wrappers;
		list.erase (std::remove (list.begin (), list.end (), &record), list.end ());
	}

	std::atomic<uint32> refCount{1};
	HeadlessServices::RecordedPlugViewWrapper record;
};

} // namespace

IPlugViewWrapperView* HeadlessPlatform::createPlugViewWrapper (UView* view)
{
	if (!plugViewState ().available || !view)
		return nullptr;
	UWindow* window = view->getWindow ();
	if (!window || !window->getPlatformWindow ())
		return nullptr;
	return new HeadlessPlugViewWrapper (view);
}

void HeadlessPlatform::resetPlugViews ()
{
	plugViewState ().available = true;
}

namespace HeadlessServices {

const RecordedPlugViewWrapper* findPlugViewWrapper (const UView* view)
{
	for (RecordedPlugViewWrapper* record : plugViewState ().wrappers)
		if (record->view == view)
			return record;
	return nullptr;
}

int32 countPlugViewWrappers ()
{
	return (int32)plugViewState ().wrappers.size ();
}

void setPlugViewWrappersAvailable (bool available)
{
	plugViewState ().available = available;
}

} // namespace HeadlessServices
