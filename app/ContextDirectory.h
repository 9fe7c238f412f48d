// The save folder: where save files, the system context file and "user.log"
// go. The registry ("UserDataDirType", "UserDataDirStr", the user's then the
// machine's) or the scenario's "ContextDirTypeDefault" choose its kind:
//   1  the folder named by "UserDataDirStr" (it must exist);
//   2  <application data>\<Manufacturer>\<Application>[\<Category>], made as needed;
//   3  <scenario folder>\UserData\<user name>, made as needed.
// A kind that cannot be had falls to the next (1 to 2, 2 to 3); when none can,
// the scenario folder itself.
#pragma once

#include <string>

namespace qel {
class ZetReader;
}

namespace ro2 {

// The save folder, ending with a separator. `unusable` (when given) gets the
// folder under the application data that could not be made, and why, when
// the save folder is another one for that reason; it is left alone otherwise.
std::string resolveContextDirectory(const qel::ZetReader& reader, std::string* unusable = nullptr);

// The text without one trailing separator ('\' or '/', a trail byte never
// counting as one).
std::string removeTrailingSeparator(const std::string& path);

} // namespace ro2
