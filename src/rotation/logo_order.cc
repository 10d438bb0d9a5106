#include "rotation/logo_order.h"

#include <algorithm>

namespace rotela::rotation {

void stripLogoNames(std::vector<dos::Text>& names) {
  for (dos::Text& name : names) std::erase(name, ' ');
}

void sortLogoNames(std::vector<dos::Text>& names) {
  // Equal names are equal bytes, so any sort gives the order of the original's Shell sort.
  std::sort(names.begin(), names.end());
}

void keepEachNameOnce(std::vector<dos::Text>& sorted_names) {
  sorted_names.erase(std::unique(sorted_names.begin(), sorted_names.end()), sorted_names.end());
}

dos::Text chooseNextLogo(const std::vector<dos::Text>& names, dos::Text& last_logo) {
  if (last_logo.empty()) last_logo = names.back();
  last_logo = dos::Text(dos::trimBoth(dos::upperCase(last_logo)));
  const std::size_t count = names.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (dos::trimBoth(dos::upperCase(names[i])) == last_logo) return names[(i + 1) % count];
  }
  return names[count > 1 ? 1 : 0];
}

dos::Text chooseFromCatalogue(std::vector<dos::Text>& logo_names, dos::Text last_logo) {
  stripLogoNames(logo_names);
  sortLogoNames(logo_names);  // moves names only: nothing here can fail under label 16000
  keepEachNameOnce(logo_names);
  return chooseNextLogo(logo_names, last_logo);
}

Next orderAndChoose(Run& run) {
  // `last_logo` stays as the comment read, for a failed rebuild to put back.
  run.chosen_logo = chooseFromCatalogue(run.logo_names, run.last_logo);
  return Next::stage;
}

}  // namespace rotela::rotation
