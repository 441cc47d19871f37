#pragma once
#include "hostlib/ClipSession.h"
#include "hostlib/Plugin.h"
#include "hostlib/dialog/WebDialogSupplier.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

// settings --web: the clip's or shot's frames beside the importer's dialog.
struct SettingsPageInput {
    std::shared_ptr<hostlib::Plugin> plugin;
    std::string subjectLabel;  // "Clip" or "Shot"
    std::string subjectName;
    std::vector<std::string> framePaths;  // one for a clip
    std::vector<std::string> frameNames;
    std::vector<uint8_t> record;  // the record the dialog opens on
    int bitDepth = 0;
};

// The views of the page: the frame as the importer delivers it under the
// record OK would store, that record's transfer curve and the frame's codes.
hostlib::dialog::WebViews MakeSettingsViews(const SettingsPageInput& input);

// Starts the page for a clip session (the clip, or a shot's settings frame,
// named by argument), prints its address as the first line of standard
// output, and opens a browser when asked; null after saying why not.
boost::shared_ptr<hostlib::dialog::WebDialogSupplier>
OpenSettingsPage(const std::shared_ptr<hostlib::Plugin>& plugin, hostlib::ClipSession& session,
                 const std::string& subjectLabel, const std::string& argument,
                 std::vector<hostlib::dialog::DialogAction> opening, int port, bool open);
