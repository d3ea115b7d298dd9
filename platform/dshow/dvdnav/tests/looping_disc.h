// A disc whose menus' pre-commands jump to each other, made by dvdauthor: libdvdnav loops inside
// one call for ever on it, so its reader never answers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Authors the disc into `dest` (which gets VIDEO_TS) over `vob`, with its files in `scratch`;
// false when dvdauthor failed.
inline bool MakeLoopingDisc(const std::filesystem::path& dest, const std::filesystem::path& vob,
                            const std::filesystem::path& scratch) {
  const std::filesystem::path xml = scratch / "loop.xml";
  std::ofstream(xml) << "<dvdauthor dest=\"" << dest.string() << "\" jumppad=\"yes\">\n"
                     << "  <vmgm><fpc>jump titleset 1 menu;</fpc></vmgm>\n"
                     << "  <titleset>\n"
                     << "    <menus>\n"
                     << "      <pgc entry=\"root\"><pre>jump menu 2;</pre></pgc>\n"
                     << "      <pgc><pre>jump menu 1;</pre></pgc>\n"
                     << "    </menus>\n"
                     << "    <titles><pgc><vob file=\"" << vob.string() << "\"/></pgc></titles>\n"
                     << "  </titleset>\n"
                     << "</dvdauthor>\n";
  const std::string command = "VIDEO_FORMAT=NTSC dvdauthor -x '" + xml.string() + "' >'" +
                              (scratch / "dvdauthor.log").string() + "' 2>&1";
  return std::system(command.c_str()) == 0;
}
