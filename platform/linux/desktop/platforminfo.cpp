/*
 * Answers questions about the monitors through GDK and about the user, host and system through
 * GLib and uname. A display query builds a fresh monitor list, picks an entry by index and shifts
 * its rectangle into framework coordinates. No monitor pointer is kept between calls, so an index
 * holds only as long as the monitor setup stays the same.
 */
#include "platform/linux/desktop/platforminfo.h"

#include "platform/linux/desktop/desktopplatform.h"

#include <gtk/gtk.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PlatformInfo, &CmObject::metaClass, 0);

namespace
{

// The monitors, the primary one first, the others in the display's order.
std::vector<GdkMonitor*> monitors ()
{
	std::vector<GdkMonitor*> list;
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	if (!display)
		return list;
	GdkMonitor* primary = gdk_display_get_primary_monitor (display);
	if (primary)
		list.push_back (primary);
	// The primary is already in front, so it is skipped here: monitors A, B, C with B primary give
	// B, A, C. Without a primary the display's own first monitor becomes index 0.
	for (int32 i = 0, n = gdk_display_get_n_monitors (display); i < n; i++)
		if (GdkMonitor* monitor = gdk_display_get_monitor (display, i); monitor != primary)
			list.push_back (monitor);
	return list;
}

Rect toFramework (const GdkRectangle& area)
{
	Point origin = DesktopPlatform::rootToScreen (Point (area.x, area.y));
	return Rect (origin.x, origin.y, origin.x + area.width, origin.y + area.height);
}

bool assignUtf8 (String& out, const char* text)
{
	// On null or empty text the output keeps its old value.
	if (!text || !*text)
		return false;
	out.assignUtf8 (text);
	return true;
}

} // namespace

PlatformInfo& PlatformInfo::instance ()
{
	// The constant reference counts mean that no release ever deletes this object.
	static PlatformInfo* info = new PlatformInfo; // lives as long as the process
	return *info;
}

tresult PlatformInfo::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformInfo::iid.equals (_iid))
	{
		*obj = static_cast<IPlatformInfo*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

int32 PlatformInfo::countDisplays ()
{
	return (int32)monitors ().size ();
}

bool PlatformInfo::getDisplayRect (int32 n, bool workArea, Rect& rect)
{
	std::vector<GdkMonitor*> list = monitors ();
	if (n < 0 || n >= (int32)list.size ())
		return false;
	GdkRectangle area;
	if (workArea)
		gdk_monitor_get_workarea (list[(size_t)n], &area);
	else
		gdk_monitor_get_geometry (list[(size_t)n], &area);
	rect = toFramework (area);
	return true;
}

bool PlatformInfo::getDisplaysBounds (Rect& rect)
{
	rect = Rect ();
	bool any = false;
	for (GdkMonitor* monitor : monitors ())
	{
		GdkRectangle area;
		gdk_monitor_get_geometry (monitor, &area);
		if (area.width <= 0 || area.height <= 0)
			continue;
		Rect r = toFramework (area);
		// The first usable rectangle replaces the default one, which would otherwise take part in
		// the union.
		if (!any)
			rect = r;
		else
			rect.unite (r);
		any = true;
	}
	return true;
}

bool PlatformInfo::getMainWorkArea (Rect& rect)
{
	return getDisplayRect (0, true, rect);
}

double PlatformInfo::getRefreshRate (int32 n)
{
	std::vector<GdkMonitor*> list = monitors ();
	if (n < 0 || n >= (int32)list.size ())
		return 0;
	// GDK reports millihertz: 59940 becomes 59.94.
	return gdk_monitor_get_refresh_rate (list[(size_t)n]) / 1000.0;
}

bool PlatformInfo::getUserName (String& name)
{
	const char* real = g_get_real_name ();
	// GLib answers "Unknown" when it finds no real name; the login name then stands in.
	if (real && std::string (real) != "Unknown")
		return assignUtf8 (name, real);
	return assignUtf8 (name, g_get_user_name ());
}

bool PlatformInfo::getHostName (String& name)
{
	return assignUtf8 (name, g_get_host_name ());
}

bool PlatformInfo::getMachineName (String& name)
{
	struct utsname system;
	if (uname (&system) != 0)
		return false;
	name.assign (system.machine);
	return true;
}

bool PlatformInfo::getOSName (String& name)
{
	struct utsname system;
	name.assign (uname (&system) == 0 ? system.sysname : "Linux");
	return true;
}

bool PlatformInfo::getOSVersion (int32& major, int32& minor, int32& bugFix)
{
	major = minor = bugFix = 0;
	struct utsname system;
	// Parsing stops at the first mismatch and leaves the remaining numbers 0: "6.5.0-14-generic"
	// gives 6, 5, 0 and "6.8-rc1" gives 6, 8, 0.
	if (uname (&system) == 0)
		std::sscanf (system.release, "%d.%d.%d", &major, &minor, &bugFix);
	return true;
}
