/*
 * Looks up countries, their codes, time zones and UTC offsets in one fixed table, and reads or
 * changes the time zone of the system. A caller usually turns a text into a row number with one of
 * the index lookups and feeds that number to the column getters or to setZoneByLink. Both ways of
 * changing the zone accept only zones of the table, one working through timedatectl and one by
 * replacing the localtime link. The two readers at the end ask the system instead, so their
 * answers don't depend on the table. The table is constant and the class keeps no other state.
 */
#include "common/CountryISOInfo.h"

#include "common/ProcessUtils.h"
#include "common/VeskEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

// Offsets as of northern summer 2020 (Antarctica/Vostok and
// Antarctica/Macquarie keep their older offsets).
const char* const CountryISOInfo::arr[CountryISOInfo::ROW_COUNT][4] = {
    { "AF", "Afghanistan", "Asia/Kabul", "UTC +04:30" },
    { "AX", "Aland Islands", "Europe/Mariehamn", "UTC +03:00" },
    { "AL", "Albania", "Europe/Tirane", "UTC +02:00" },
    { "DZ", "Algeria", "Africa/Algiers", "UTC +01:00" },
    { "AS", "American Samoa", "Pacific/Pago_Pago", "UTC -11:00" },
    { "AD", "Andorra", "Europe/Andorra", "UTC +02:00" },
    { "AO", "Angola", "Africa/Luanda", "UTC +01:00" },
    { "AI", "Anguilla", "America/Anguilla", "UTC -04:00" },
    { "AQ", "Antarctica", "Antarctica/Casey", "UTC +08:00" },
    { "AQ", "Antarctica", "Antarctica/Davis", "UTC +07:00" },
    { "AQ", "Antarctica", "Antarctica/DumontDUrville", "UTC +10:00" },
    { "AQ", "Antarctica", "Antarctica/Mawson", "UTC +05:00" },
    { "AQ", "Antarctica", "Antarctica/McMurdo", "UTC +12:00" },
    { "AQ", "Antarctica", "Antarctica/Palmer", "UTC -03:00" },
    { "AQ", "Antarctica", "Antarctica/Rothera", "UTC -03:00" },
    { "AQ", "Antarctica", "Antarctica/Syowa", "UTC +03:00" },
    { "AQ", "Antarctica", "Antarctica/Troll", "UTC +02:00" },
    { "AQ", "Antarctica", "Antarctica/Vostok", "UTC +06:00" },
    { "AG", "Antigua and Barbuda", "America/Antigua", "UTC -04:00" },
    { "AR", "Argentina", "America/Argentina/Buenos_Aires", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Catamarca", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Cordoba", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Jujuy", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/La_Rioja", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Mendoza", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Rio_Gallegos", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Salta", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/San_Juan", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/San_Luis", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Tucuman", "UTC -03:00" },
    { "AR", "Argentina", "America/Argentina/Ushuaia", "UTC -03:00" },
    { "AM", "Armenia", "Asia/Yerevan", "UTC +04:00" },
    { "AW", "Aruba", "America/Aruba", "UTC -04:00" },
    { "AU", "Australia", "Antarctica/Macquarie", "UTC +11:00" },
    { "AU", "Australia", "Australia/Adelaide", "UTC +09:30" },
    { "AU", "Australia", "Australia/Brisbane", "UTC +10:00" },
    { "AU", "Australia", "Australia/Broken_Hill", "UTC +09:30" },
    { "AU", "Australia", "Australia/Currie", "UTC +10:00" },
    { "AU", "Australia", "Australia/Darwin", "UTC +09:30" },
    { "AU", "Australia", "Australia/Eucla", "UTC +08:45" },
    { "AU", "Australia", "Australia/Hobart", "UTC +10:00" },
    { "AU", "Australia", "Australia/Lindeman", "UTC +10:00" },
    { "AU", "Australia", "Australia/Lord_Howe", "UTC +10:30" },
    { "AU", "Australia", "Australia/Melbourne", "UTC +10:00" },
    { "AU", "Australia", "Australia/Perth", "UTC +08:00" },
    { "AU", "Australia", "Australia/Sydney", "UTC +10:00" },
    { "AT", "Austria", "Europe/Vienna", "UTC +02:00" },
    { "AZ", "Azerbaijan", "Asia/Baku", "UTC +04:00" },
    { "BS", "Bahamas", "America/Nassau", "UTC -04:00" },
    { "BH", "Bahrain", "Asia/Bahrain", "UTC +03:00" },
    { "BD", "Bangladesh", "Asia/Dhaka", "UTC +06:00" },
    { "BB", "Barbados", "America/Barbados", "UTC -04:00" },
    { "BY", "Belarus", "Europe/Minsk", "UTC +03:00" },
    { "BE", "Belgium", "Europe/Brussels", "UTC +02:00" },
    { "BZ", "Belize", "America/Belize", "UTC -06:00" },
    { "BJ", "Benin", "Africa/Porto-Novo", "UTC +01:00" },
    { "BM", "Bermuda", "Atlantic/Bermuda", "UTC -03:00" },
    { "BT", "Bhutan", "Asia/Thimphu", "UTC +06:00" },
    { "BO", "Bolivia", "America/La_Paz", "UTC -04:00" },
    { "BQ", "Bonaire", "America/Kralendijk", "UTC -04:00" },
    { "BA", "Bosnia and Herzegovina", "Europe/Sarajevo", "UTC +02:00" },
    { "BW", "Botswana", "Africa/Gaborone", "UTC +02:00" },
    { "BR", "Brazil", "America/Araguaina", "UTC -03:00" },
    { "BR", "Brazil", "America/Bahia", "UTC -03:00" },
    { "BR", "Brazil", "America/Belem", "UTC -03:00" },
    { "BR", "Brazil", "America/Boa_Vista", "UTC -04:00" },
    { "BR", "Brazil", "America/Campo_Grande", "UTC -04:00" },
    { "BR", "Brazil", "America/Cuiaba", "UTC -04:00" },
    { "BR", "Brazil", "America/Eirunepe", "UTC -05:00" },
    { "BR", "Brazil", "America/Fortaleza", "UTC -03:00" },
    { "BR", "Brazil", "America/Maceio", "UTC -03:00" },
    { "BR", "Brazil", "America/Manaus", "UTC -04:00" },
    { "BR", "Brazil", "America/Noronha", "UTC -02:00" },
    { "BR", "Brazil", "America/Porto_Velho", "UTC -04:00" },
    { "BR", "Brazil", "America/Recife", "UTC -03:00" },
    { "BR", "Brazil", "America/Rio_Branco", "UTC -05:00" },
    { "BR", "Brazil", "America/Santarem", "UTC -03:00" },
    { "BR", "Brazil", "America/Sao_Paulo", "UTC -03:00" },
    { "IO", "British Indian Ocean Territory", "Indian/Chagos", "UTC +06:00" },
    { "VG", "British Virgin Islands", "America/Tortola", "UTC -04:00" },
    { "BN", "Brunei", "Asia/Brunei", "UTC +08:00" },
    { "BG", "Bulgaria", "Europe/Sofia", "UTC +03:00" },
    { "BF", "Burkina Faso", "Africa/Ouagadougou", "UTC" },
    { "BI", "Burundi", "Africa/Bujumbura", "UTC +02:00" },
    { "KH", "Cambodia", "Asia/Phnom_Penh", "UTC +07:00" },
    { "CM", "Cameroon", "Africa/Douala", "UTC +01:00" },
    { "CA", "Canada", "America/Atikokan", "UTC -05:00" },
    { "CA", "Canada", "America/Blanc-Sablon", "UTC -04:00" },
    { "CA", "Canada", "America/Cambridge_Bay", "UTC -06:00" },
    { "CA", "Canada", "America/Creston", "UTC -07:00" },
    { "CA", "Canada", "America/Dawson", "UTC -07:00" },
    { "CA", "Canada", "America/Dawson_Creek", "UTC -07:00" },
    { "CA", "Canada", "America/Edmonton", "UTC -06:00" },
    { "CA", "Canada", "America/Fort_Nelson", "UTC -07:00" },
    { "CA", "Canada", "America/Glace_Bay", "UTC -03:00" },
    { "CA", "Canada", "America/Goose_Bay", "UTC -03:00" },
    { "CA", "Canada", "America/Halifax", "UTC -03:00" },
    { "CA", "Canada", "America/Inuvik", "UTC -06:00" },
    { "CA", "Canada", "America/Iqaluit", "UTC -04:00" },
    { "CA", "Canada", "America/Moncton", "UTC -03:00" },
    { "CA", "Canada", "America/Nipigon", "UTC -04:00" },
    { "CA", "Canada", "America/Pangnirtung", "UTC -04:00" },
    { "CA", "Canada", "America/Rainy_River", "UTC -05:00" },
    { "CA", "Canada", "America/Rankin_Inlet", "UTC -05:00" },
    { "CA", "Canada", "America/Regina", "UTC -06:00" },
    { "CA", "Canada", "America/Resolute", "UTC -05:00" },
    { "CA", "Canada", "America/St_Johns", "UTC -02:30" },
    { "CA", "Canada", "America/Swift_Current", "UTC -06:00" },
    { "CA", "Canada", "America/Thunder_Bay", "UTC -04:00" },
    { "CA", "Canada", "America/Toronto", "UTC -04:00" },
    { "CA", "Canada", "America/Vancouver", "UTC -07:00" },
    { "CA", "Canada", "America/Whitehorse", "UTC -07:00" },
    { "CA", "Canada", "America/Winnipeg", "UTC -05:00" },
    { "CA", "Canada", "America/Yellowknife", "UTC -06:00" },
    { "CV", "Cape Verde", "Atlantic/Cape_Verde", "UTC -01:00" },
    { "KY", "Cayman Islands", "America/Cayman", "UTC -05:00" },
    { "CF", "Central African Republic", "Africa/Bangui", "UTC +01:00" },
    { "TD", "Chad", "Africa/Ndjamena", "UTC +01:00" },
    { "CL", "Chile", "America/Punta_Arenas", "UTC -03:00" },
    { "CL", "Chile", "America/Santiago", "UTC -04:00" },
    { "CL", "Chile", "Pacific/Easter", "UTC -06:00" },
    { "CN", "China", "Asia/Shanghai", "UTC +08:00" },
    { "CN", "China", "Asia/Urumqi", "UTC +06:00" },
    { "CX", "Christmas Island", "Indian/Christmas", "UTC +07:00" },
    { "CC", "Cocos Islands", "Indian/Cocos", "UTC +06:30" },
    { "CO", "Colombia", "America/Bogota", "UTC -05:00" },
    { "KM", "Comoros", "Indian/Comoro", "UTC +03:00" },
    { "CK", "Cook Islands", "Pacific/Rarotonga", "UTC -10:00" },
    { "CR", "Costa Rica", "America/Costa_Rica", "UTC -06:00" },
    { "HR", "Croatia", "Europe/Zagreb", "UTC +02:00" },
    { "CU", "Cuba", "America/Havana", "UTC -04:00" },
    { "CW", "Curacao", "America/Curacao", "UTC -04:00" },
    { "CY", "Cyprus", "Asia/Famagusta", "UTC +03:00" },
    { "CY", "Cyprus", "Asia/Nicosia", "UTC +03:00" },
    { "CZ", "Czech Republic", "Europe/Prague", "UTC +02:00" },
    { "CD", "Democratic Republic of the Congo", "Africa/Kinshasa", "UTC +01:00" },
    { "CD", "Democratic Republic of the Congo", "Africa/Lubumbashi", "UTC +02:00" },
    { "DK", "Denmark", "Europe/Copenhagen", "UTC +02:00" },
    { "DJ", "Djibouti", "Africa/Djibouti", "UTC +03:00" },
    { "DM", "Dominica", "America/Dominica", "UTC -04:00" },
    { "DO", "Dominican Republic", "America/Santo_Domingo", "UTC -04:00" },
    { "TL", "East Timor", "Asia/Dili", "UTC +09:00" },
    { "EC", "Ecuador", "America/Guayaquil", "UTC -05:00" },
    { "EC", "Ecuador", "Pacific/Galapagos", "UTC -06:00" },
    { "EG", "Egypt", "Africa/Cairo", "UTC +02:00" },
    { "SV", "El Salvador", "America/El_Salvador", "UTC -06:00" },
    { "GQ", "Equatorial Guinea", "Africa/Malabo", "UTC +01:00" },
    { "ER", "Eritrea", "Africa/Asmara", "UTC +03:00" },
    { "EE", "Estonia", "Europe/Tallinn", "UTC +03:00" },
    { "ET", "Ethiopia", "Africa/Addis_Ababa", "UTC +03:00" },
    { "FK", "Falkland Islands", "Atlantic/Stanley", "UTC -03:00" },
    { "FO", "Faroe Islands", "Atlantic/Faroe", "UTC +01:00" },
    { "FJ", "Fiji", "Pacific/Fiji", "UTC +12:00" },
    { "FI", "Finland", "Europe/Helsinki", "UTC +03:00" },
    { "FR", "France", "Europe/Paris", "UTC +02:00" },
    { "GF", "French Guiana", "America/Cayenne", "UTC -03:00" },
    { "PF", "French Polynesia", "Pacific/Gambier", "UTC -09:00" },
    { "PF", "French Polynesia", "Pacific/Marquesas", "UTC -09:30" },
    { "PF", "French Polynesia", "Pacific/Tahiti", "UTC -10:00" },
    { "TF", "French Southern Territories", "Indian/Kerguelen", "UTC +05:00" },
    { "GA", "Gabon", "Africa/Libreville", "UTC +01:00" },
    { "GM", "Gambia", "Africa/Banjul", "UTC" },
    { "GE", "Georgia", "Asia/Tbilisi", "UTC +04:00" },
    { "DE", "Germany", "Europe/Berlin", "UTC +02:00" },
    { "DE", "Germany", "Europe/Busingen", "UTC +02:00" },
    { "GH", "Ghana", "Africa/Accra", "UTC" },
    { "GI", "Gibraltar", "Europe/Gibraltar", "UTC +02:00" },
    { "GR", "Greece", "Europe/Athens", "UTC +03:00" },
    { "GL", "Greenland", "America/Danmarkshavn", "UTC" },
    { "GL", "Greenland", "America/Godthab", "UTC -02:00" },
    { "GL", "Greenland", "America/Scoresbysund", "UTC" },
    { "GL", "Greenland", "America/Thule", "UTC -03:00" },
    { "GD", "Grenada", "America/Grenada", "UTC -04:00" },
    { "GP", "Guadeloupe", "America/Guadeloupe", "UTC -04:00" },
    { "GU", "Guam", "Pacific/Guam", "UTC +10:00" },
    { "GT", "Guatemala", "America/Guatemala", "UTC -06:00" },
    { "GG", "Guernsey", "Europe/Guernsey", "UTC +01:00" },
    { "GN", "Guinea", "Africa/Conakry", "UTC" },
    { "GW", "Guinea-Bissau", "Africa/Bissau", "UTC" },
    { "GY", "Guyana", "America/Guyana", "UTC -04:00" },
    { "HT", "Haiti", "America/Port-au-Prince", "UTC -04:00" },
    { "HN", "Honduras", "America/Tegucigalpa", "UTC -06:00" },
    { "HK", "Hong Kong", "Asia/Hong_Kong", "UTC +08:00" },
    { "HU", "Hungary", "Europe/Budapest", "UTC +02:00" },
    { "IS", "Iceland", "Atlantic/Reykjavik", "UTC" },
    { "IN", "India", "Asia/Kolkata", "UTC +05:30" },
    { "ID", "Indonesia", "Asia/Jakarta", "UTC +07:00" },
    { "ID", "Indonesia", "Asia/Jayapura", "UTC +09:00" },
    { "ID", "Indonesia", "Asia/Makassar", "UTC +08:00" },
    { "ID", "Indonesia", "Asia/Pontianak", "UTC +07:00" },
    { "IR", "Iran", "Asia/Tehran", "UTC +04:30" },
    { "IQ", "Iraq", "Asia/Baghdad", "UTC +03:00" },
    { "IE", "Ireland", "Europe/Dublin", "UTC +01:00" },
    { "IM", "Isle of Man", "Europe/Isle_of_Man", "UTC +01:00" },
    { "IL", "Israel", "Asia/Jerusalem", "UTC +03:00" },
    { "IT", "Italy", "Europe/Rome", "UTC +02:00" },
    { "CI", "Ivory Coast", "Africa/Abidjan", "UTC" },
    { "JM", "Jamaica", "America/Jamaica", "UTC -05:00" },
    { "JP", "Japan", "Asia/Tokyo", "UTC +09:00" },
    { "JE", "Jersey", "Europe/Jersey", "UTC +01:00" },
    { "JO", "Jordan", "Asia/Amman", "UTC +03:00" },
    { "KZ", "Kazakhstan", "Asia/Almaty", "UTC +06:00" },
    { "KZ", "Kazakhstan", "Asia/Aqtau", "UTC +05:00" },
    { "KZ", "Kazakhstan", "Asia/Aqtobe", "UTC +05:00" },
    { "KZ", "Kazakhstan", "Asia/Atyrau", "UTC +05:00" },
    { "KZ", "Kazakhstan", "Asia/Oral", "UTC +05:00" },
    { "KZ", "Kazakhstan", "Asia/Qostanay", "UTC +06:00" },
    { "KZ", "Kazakhstan", "Asia/Qyzylorda", "UTC +05:00" },
    { "KE", "Kenya", "Africa/Nairobi", "UTC +03:00" },
    { "KI", "Kiribati", "Pacific/Enderbury", "UTC +13:00" },
    { "KI", "Kiribati", "Pacific/Kiritimati", "UTC +14:00" },
    { "KI", "Kiribati", "Pacific/Tarawa", "UTC +12:00" },
    { "KW", "Kuwait", "Asia/Kuwait", "UTC +03:00" },
    { "KG", "Kyrgyzstan", "Asia/Bishkek", "UTC +06:00" },
    { "LA", "Laos", "Asia/Vientiane", "UTC +07:00" },
    { "LV", "Latvia", "Europe/Riga", "UTC +03:00" },
    { "LB", "Lebanon", "Asia/Beirut", "UTC +03:00" },
    { "LS", "Lesotho", "Africa/Maseru", "UTC +02:00" },
    { "LR", "Liberia", "Africa/Monrovia", "UTC" },
    { "LY", "Libya", "Africa/Tripoli", "UTC +02:00" },
    { "LI", "Liechtenstein", "Europe/Vaduz", "UTC +02:00" },
    { "LT", "Lithuania", "Europe/Vilnius", "UTC +03:00" },
    { "LU", "Luxembourg", "Europe/Luxembourg", "UTC +02:00" },
    { "MO", "Macao", "Asia/Macau", "UTC +08:00" },
    { "MK", "Macedonia", "Europe/Skopje", "UTC +02:00" },
    { "MG", "Madagascar", "Indian/Antananarivo", "UTC +03:00" },
    { "MW", "Malawi", "Africa/Blantyre", "UTC +02:00" },
    { "MY", "Malaysia", "Asia/Kuala_Lumpur", "UTC +08:00" },
    { "MY", "Malaysia", "Asia/Kuching", "UTC +08:00" },
    { "MV", "Maldives", "Indian/Maldives", "UTC +05:00" },
    { "ML", "Mali", "Africa/Bamako", "UTC" },
    { "MT", "Malta", "Europe/Malta", "UTC +02:00" },
    { "MH", "Marshall Islands", "Pacific/Kwajalein", "UTC +12:00" },
    { "MH", "Marshall Islands", "Pacific/Majuro", "UTC +12:00" },
    { "MQ", "Martinique", "America/Martinique", "UTC -04:00" },
    { "MR", "Mauritania", "Africa/Nouakchott", "UTC" },
    { "MU", "Mauritius", "Indian/Mauritius", "UTC +04:00" },
    { "YT", "Mayotte", "Indian/Mayotte", "UTC +03:00" },
    { "MX", "Mexico", "America/Bahia_Banderas", "UTC -05:00" },
    { "MX", "Mexico", "America/Cancun", "UTC -05:00" },
    { "MX", "Mexico", "America/Chihuahua", "UTC -06:00" },
    { "MX", "Mexico", "America/Hermosillo", "UTC -07:00" },
    { "MX", "Mexico", "America/Matamoros", "UTC -05:00" },
    { "MX", "Mexico", "America/Mazatlan", "UTC -06:00" },
    { "MX", "Mexico", "America/Merida", "UTC -05:00" },
    { "MX", "Mexico", "America/Mexico_City", "UTC -05:00" },
    { "MX", "Mexico", "America/Monterrey", "UTC -05:00" },
    { "MX", "Mexico", "America/Ojinaga", "UTC -06:00" },
    { "MX", "Mexico", "America/Tijuana", "UTC -07:00" },
    { "FM", "Micronesia", "Pacific/Chuuk", "UTC +10:00" },
    { "FM", "Micronesia", "Pacific/Kosrae", "UTC +11:00" },
    { "FM", "Micronesia", "Pacific/Pohnpei", "UTC +11:00" },
    { "MD", "Moldova", "Europe/Chisinau", "UTC +03:00" },
    { "MC", "Monaco", "Europe/Monaco", "UTC +02:00" },
    { "MN", "Mongolia", "Asia/Choibalsan", "UTC +08:00" },
    { "MN", "Mongolia", "Asia/Hovd", "UTC +07:00" },
    { "MN", "Mongolia", "Asia/Ulaanbaatar", "UTC +08:00" },
    { "ME", "Montenegro", "Europe/Podgorica", "UTC +02:00" },
    { "MS", "Montserrat", "America/Montserrat", "UTC -04:00" },
    { "MA", "Morocco", "Africa/Casablanca", "UTC +01:00" },
    { "MZ", "Mozambique", "Africa/Maputo", "UTC +02:00" },
    { "MM", "Myanmar", "Asia/Yangon", "UTC +06:30" },
    { "NA", "Namibia", "Africa/Windhoek", "UTC +02:00" },
    { "NR", "Nauru", "Pacific/Nauru", "UTC +12:00" },
    { "NP", "Nepal", "Asia/Kathmandu", "UTC +05:45" },
    { "NL", "Netherlands", "Europe/Amsterdam", "UTC +02:00" },
    { "NC", "New Caledonia", "Pacific/Noumea", "UTC +11:00" },
    { "NZ", "New Zealand", "Pacific/Auckland", "UTC +12:00" },
    { "NZ", "New Zealand", "Pacific/Chatham", "UTC +12:45" },
    { "NI", "Nicaragua", "America/Managua", "UTC -06:00" },
    { "NE", "Niger", "Africa/Niamey", "UTC +01:00" },
    { "NG", "Nigeria", "Africa/Lagos", "UTC +01:00" },
    { "NU", "Niue", "Pacific/Niue", "UTC -11:00" },
    { "NF", "Norfolk Island", "Pacific/Norfolk", "UTC +11:00" },
    { "KP", "North Korea", "Asia/Pyongyang", "UTC +09:00" },
    { "MP", "Northern Mariana Islands", "Pacific/Saipan", "UTC +10:00" },
    { "NO", "Norway", "Europe/Oslo", "UTC +02:00" },
    { "OM", "Oman", "Asia/Muscat", "UTC +04:00" },
    { "PK", "Pakistan", "Asia/Karachi", "UTC +05:00" },
    { "PW", "Palau", "Pacific/Palau", "UTC +09:00" },
    { "PS", "Palestinian Territory", "Asia/Gaza", "UTC +03:00" },
    { "PS", "Palestinian Territory", "Asia/Hebron", "UTC +03:00" },
    { "PA", "Panama", "America/Panama", "UTC -05:00" },
    { "PG", "Papua New Guinea", "Pacific/Bougainville", "UTC +11:00" },
    { "PG", "Papua New Guinea", "Pacific/Port_Moresby", "UTC +10:00" },
    { "PY", "Paraguay", "America/Asuncion", "UTC -04:00" },
    { "PE", "Peru", "America/Lima", "UTC -05:00" },
    { "PH", "Philippines", "Asia/Manila", "UTC +08:00" },
    { "PN", "Pitcairn", "Pacific/Pitcairn", "UTC -08:00" },
    { "PL", "Poland", "Europe/Warsaw", "UTC +02:00" },
    { "PT", "Portugal", "Atlantic/Azores", "UTC" },
    { "PT", "Portugal", "Atlantic/Madeira", "UTC +01:00" },
    { "PT", "Portugal", "Europe/Lisbon", "UTC +01:00" },
    { "PR", "Puerto Rico", "America/Puerto_Rico", "UTC -04:00" },
    { "QA", "Qatar", "Asia/Qatar", "UTC +03:00" },
    { "CG", "Republic of the Congo", "Africa/Brazzaville", "UTC +01:00" },
    { "RE", "Reunion", "Indian/Reunion", "UTC +04:00" },
    { "RO", "Romania", "Europe/Bucharest", "UTC +03:00" },
    { "RU", "Russia", "Asia/Anadyr", "UTC +12:00" },
    { "RU", "Russia", "Asia/Barnaul", "UTC +07:00" },
    { "RU", "Russia", "Asia/Chita", "UTC +09:00" },
    { "RU", "Russia", "Asia/Irkutsk", "UTC +08:00" },
    { "RU", "Russia", "Asia/Kamchatka", "UTC +12:00" },
    { "RU", "Russia", "Asia/Khandyga", "UTC +09:00" },
    { "RU", "Russia", "Asia/Krasnoyarsk", "UTC +07:00" },
    { "RU", "Russia", "Asia/Magadan", "UTC +11:00" },
    { "RU", "Russia", "Asia/Novokuznetsk", "UTC +07:00" },
    { "RU", "Russia", "Asia/Novosibirsk", "UTC +07:00" },
    { "RU", "Russia", "Asia/Omsk", "UTC +06:00" },
    { "RU", "Russia", "Asia/Sakhalin", "UTC +11:00" },
    { "RU", "Russia", "Asia/Srednekolymsk", "UTC +11:00" },
    { "RU", "Russia", "Asia/Tomsk", "UTC +07:00" },
    { "RU", "Russia", "Asia/Ust-Nera", "UTC +10:00" },
    { "RU", "Russia", "Asia/Vladivostok", "UTC +10:00" },
    { "RU", "Russia", "Asia/Yakutsk", "UTC +09:00" },
    { "RU", "Russia", "Asia/Yekaterinburg", "UTC +05:00" },
    { "RU", "Russia", "Europe/Astrakhan", "UTC +04:00" },
    { "RU", "Russia", "Europe/Kaliningrad", "UTC +02:00" },
    { "RU", "Russia", "Europe/Kirov", "UTC +03:00" },
    { "RU", "Russia", "Europe/Moscow", "UTC +03:00" },
    { "RU", "Russia", "Europe/Samara", "UTC +04:00" },
    { "RU", "Russia", "Europe/Saratov", "UTC +04:00" },
    { "RU", "Russia", "Europe/Simferopol", "UTC +03:00" },
    { "RU", "Russia", "Europe/Ulyanovsk", "UTC +04:00" },
    { "RU", "Russia", "Europe/Volgograd", "UTC +04:00" },
    { "RW", "Rwanda", "Africa/Kigali", "UTC +02:00" },
    { "BL", "Saint Barthélemy", "America/St_Barthelemy", "UTC -04:00" },
    { "SH", "Saint Helena", "Atlantic/St_Helena", "UTC" },
    { "KN", "Saint Kitts and Nevis", "America/St_Kitts", "UTC -04:00" },
    { "LC", "Saint Lucia", "America/St_Lucia", "UTC -04:00" },
    { "MF", "Saint Martin", "America/Marigot", "UTC -04:00" },
    { "PM", "Saint Pierre and Miquelon", "America/Miquelon", "UTC -02:00" },
    { "VC", "Saint Vincent and the Grenadines", "America/St_Vincent", "UTC -04:00" },
    { "WS", "Samoa", "Pacific/Apia", "UTC +13:00" },
    { "SM", "San Marino", "Europe/San_Marino", "UTC +02:00" },
    { "ST", "Sao Tome and Principe", "Africa/Sao_Tome", "UTC" },
    { "SA", "Saudi Arabia", "Asia/Riyadh", "UTC +03:00" },
    { "SN", "Senegal", "Africa/Dakar", "UTC" },
    { "RS", "Serbia", "Europe/Belgrade", "UTC +02:00" },
    { "SC", "Seychelles", "Indian/Mahe", "UTC +04:00" },
    { "SL", "Sierra Leone", "Africa/Freetown", "UTC" },
    { "SG", "Singapore", "Asia/Singapore", "UTC +08:00" },
    { "SX", "Sint Maarten", "America/Lower_Princes", "UTC -04:00" },
    { "SK", "Slovakia", "Europe/Bratislava", "UTC +02:00" },
    { "SI", "Slovenia", "Europe/Ljubljana", "UTC +02:00" },
    { "SB", "Solomon Islands", "Pacific/Guadalcanal", "UTC +11:00" },
    { "SO", "Somalia", "Africa/Mogadishu", "UTC +03:00" },
    { "ZA", "South Africa", "Africa/Johannesburg", "UTC +02:00" },
    { "GS", "South Georgia and the South Sandwich Islands", "Atlantic/South_Georgia", "UTC -02:00" },
    { "KR", "South Korea", "Asia/Seoul", "UTC +09:00" },
    { "SS", "South Sudan", "Africa/Juba", "UTC +03:00" },
    { "ES", "Spain", "Africa/Ceuta", "UTC +02:00" },
    { "ES", "Spain", "Atlantic/Canary", "UTC +01:00" },
    { "ES", "Spain", "Europe/Madrid", "UTC +02:00" },
    { "LK", "Sri Lanka", "Asia/Colombo", "UTC +05:30" },
    { "SD", "Sudan", "Africa/Khartoum", "UTC +02:00" },
    { "SR", "Suriname", "America/Paramaribo", "UTC -03:00" },
    { "SJ", "Svalbard and Jan Mayen", "Arctic/Longyearbyen", "UTC +02:00" },
    { "SZ", "Swaziland", "Africa/Mbabane", "UTC +02:00" },
    { "SE", "Sweden", "Europe/Stockholm", "UTC +02:00" },
    { "CH", "Switzerland", "Europe/Zurich", "UTC +02:00" },
    { "SY", "Syria", "Asia/Damascus", "UTC +03:00" },
    { "TW", "Taiwan", "Asia/Taipei", "UTC +08:00" },
    { "TJ", "Tajikistan", "Asia/Dushanbe", "UTC +05:00" },
    { "TZ", "Tanzania", "Africa/Dar_es_Salaam", "UTC +03:00" },
    { "TH", "Thailand", "Asia/Bangkok", "UTC +07:00" },
    { "TG", "Togo", "Africa/Lome", "UTC" },
    { "TK", "Tokelau", "Pacific/Fakaofo", "UTC +13:00" },
    { "TO", "Tonga", "Pacific/Tongatapu", "UTC +13:00" },
    { "TT", "Trinidad and Tobago", "America/Port_of_Spain", "UTC -04:00" },
    { "TN", "Tunisia", "Africa/Tunis", "UTC +01:00" },
    { "TR", "Turkey", "Europe/Istanbul", "UTC +03:00" },
    { "TM", "Turkmenistan", "Asia/Ashgabat", "UTC +05:00" },
    { "TC", "Turks and Caicos Islands", "America/Grand_Turk", "UTC -04:00" },
    { "TV", "Tuvalu", "Pacific/Funafuti", "UTC +12:00" },
    { "VI", "U.S. Virgin Islands", "America/St_Thomas", "UTC -04:00" },
    { "UG", "Uganda", "Africa/Kampala", "UTC +03:00" },
    { "UA", "Ukraine", "Europe/Kiev", "UTC +03:00" },
    { "UA", "Ukraine", "Europe/Uzhgorod", "UTC +03:00" },
    { "UA", "Ukraine", "Europe/Zaporozhye", "UTC +03:00" },
    { "AE", "United Arab Emirates", "Asia/Dubai", "UTC +04:00" },
    { "GB", "United Kingdom", "Europe/London", "UTC +01:00" },
    { "US", "United States", "America/Adak", "UTC -09:00" },
    { "US", "United States", "America/Anchorage", "UTC -08:00" },
    { "US", "United States", "America/Boise", "UTC -06:00" },
    { "US", "United States", "America/Chicago", "UTC -05:00" },
    { "US", "United States", "America/Denver", "UTC -06:00" },
    { "US", "United States", "America/Detroit", "UTC -04:00" },
    { "US", "United States", "America/Indiana/Indianapolis", "UTC -04:00" },
    { "US", "United States", "America/Indiana/Knox", "UTC -05:00" },
    { "US", "United States", "America/Indiana/Marengo", "UTC -04:00" },
    { "US", "United States", "America/Indiana/Petersburg", "UTC -04:00" },
    { "US", "United States", "America/Indiana/Tell_City", "UTC -05:00" },
    { "US", "United States", "America/Indiana/Vevay", "UTC -04:00" },
    { "US", "United States", "America/Indiana/Vincennes", "UTC -04:00" },
    { "US", "United States", "America/Indiana/Winamac", "UTC -04:00" },
    { "US", "United States", "America/Juneau", "UTC -08:00" },
    { "US", "United States", "America/Kentucky/Louisville", "UTC -04:00" },
    { "US", "United States", "America/Kentucky/Monticello", "UTC -04:00" },
    { "US", "United States", "America/Los_Angeles", "UTC -07:00" },
    { "US", "United States", "America/Menominee", "UTC -05:00" },
    { "US", "United States", "America/Metlakatla", "UTC -08:00" },
    { "US", "United States", "America/New_York", "UTC -04:00" },
    { "US", "United States", "America/Nome", "UTC -08:00" },
    { "US", "United States", "America/North_Dakota/Beulah", "UTC -05:00" },
    { "US", "United States", "America/North_Dakota/Center", "UTC -05:00" },
    { "US", "United States", "America/North_Dakota/New_Salem", "UTC -05:00" },
    { "US", "United States", "America/Phoenix", "UTC -07:00" },
    { "US", "United States", "America/Sitka", "UTC -08:00" },
    { "US", "United States", "America/Yakutat", "UTC -08:00" },
    { "US", "United States", "Pacific/Honolulu", "UTC -10:00" },
    { "UM", "United States Minor Outlying Islands", "Pacific/Midway", "UTC -11:00" },
    { "UM", "United States Minor Outlying Islands", "Pacific/Wake", "UTC +12:00" },
    { "UY", "Uruguay", "America/Montevideo", "UTC -03:00" },
    { "UZ", "Uzbekistan", "Asia/Samarkand", "UTC +05:00" },
    { "UZ", "Uzbekistan", "Asia/Tashkent", "UTC +05:00" },
    { "VU", "Vanuatu", "Pacific/Efate", "UTC +11:00" },
    { "VA", "Vatican", "Europe/Vatican", "UTC +02:00" },
    { "VE", "Venezuela", "America/Caracas", "UTC -04:00" },
    { "VN", "Vietnam", "Asia/Ho_Chi_Minh", "UTC +07:00" },
    { "WF", "Wallis and Futuna", "Pacific/Wallis", "UTC +12:00" },
    { "EH", "Western Sahara", "Africa/El_Aaiun", "UTC +01:00" },
    { "YE", "Yemen", "Asia/Aden", "UTC +03:00" },
    { "ZM", "Zambia", "Africa/Lusaka", "UTC +02:00" },
    { "ZW", "Zimbabwe", "Africa/Harare", "UTC +02:00" },
};

namespace {

// Shared by the four column getters, which differ only in the column number they pass. Only row is
// checked; col is used as it comes and must lie in 0..3. The pointer leads to a string literal,
// which lives as long as the program, so callers must not free it and needn't copy it to keep it.
const char* column(int row, int col)
{
    // Both limits are tested before the table is read, because && stops at the first false part.
    // Row 0 gives Afghanistan and row 424 Zimbabwe, while -1 and 425 give nullptr. The lower limit
    // matters because the lookups answer -1 for an unknown text, and that can go straight into a
    // getter, as in countryAt(indexOfCode("XX")).
    return row >= 0 && row < CountryISOInfo::ROW_COUNT ? CountryISOInfo::arr[row][col] : nullptr;
}

// Linear search down one column, so a text that isn't there costs 425 comparisons. A country with
// several zones fills several rows with the same code and name, and there the lowest row wins:
// "AQ" gives 8 (Antarctica/Casey), though rows 8 to 17 carry that code. As in column(), col is not
// checked and must be 0..3.
int indexOf(int col, const std::string& text)
{
    // ROW_COUNT must agree with the number of rows written above. Surplus rows would not compile,
    // but missing ones would: their cells become null pointers, and comparing a std::string with a
    // null pointer is undefined. Adding or removing a row therefore means changing ROW_COUNT in
    // the header with it.
    for (int row = 0; row < CountryISOInfo::ROW_COUNT; ++row)
        if (text == CountryISOInfo::arr[row][col])
            return row;
    // -1 can't be confused with a hit, since row 0 is a valid one; callers test for a negative
    // number, not for zero. An empty text ends here too, because no cell of the table is empty.
    return -1;
}

} // namespace

// Walking the rows from 0 to 424 yields the same code several times for a country with several
// zones: rows 19 to 30 give "AR". A caller that wants a list of countries has to drop these
// repeats, which is easy as they are adjacent.
const char* CountryISOInfo::codeAt(int row)
{
    // Column numbers follow the order of the cells in a table row: 0 code, 1 country, 2 zone, 3
    // offset. The lookups below use the same numbers, so reordering the cells means changing both
    // groups.
    return column(row, 0);
}

// The name is in the table's English spelling and not always plain ASCII: "Saint Barthélemy" has
// 16 characters but takes 17 bytes in UTF-8. Code that aligns or cuts these names by byte length
// has to allow for that.
const char* CountryISOInfo::countryAt(int row)
{
    return column(row, 1);
}

// Gives the IANA name without a directory, the form that timedatectl expects and that
// setZoneByLink appends to the zoneinfo directory. The text can also be handed to setZone, but the
// nullptr for a bad row must be caught first, as setZone takes a std::string and none can be built
// from nullptr.
const char* CountryISOInfo::zoneAt(int row)
{
    return column(row, 2);
}

// The text is fixed and doesn't follow the calendar: Europe/Berlin reads "UTC +02:00" in winter as
// well, when the clocks there are at +01:00. Treat it as a label; utcOffsetHours asks the system
// for the offset in force now.
const char* CountryISOInfo::offsetAt(int row)
{
    // Code that parses this text has to accept the bare "UTC" of rows such as Africa/Accra beside
    // the signed form, and minutes other than 00, such as "UTC +05:45" for Asia/Kathmandu.
    return column(row, 3);
}

// Case counts, so "DE" is found and "de" is not. The result is the country's first zone in table
// order, which need not be its main one: "AU" gives row 33, Antarctica/Macquarie, and "US" gives
// the row of America/Adak. A caller that needs one certain zone should look it up with
// indexOfZone.
int CountryISOInfo::indexOfCode(const std::string& code)
{
    // A binary search would not work here, as the rows are ordered by country name and the codes
    // are not: the first three read "AF", "AX", "AL".
    return indexOf(0, code);
}

// Only the table's own spelling is found: "Ivory Coast" and "Czech Republic" have rows, "Czechia"
// gives -1. The rows of a country lie together, so a caller can collect its zones by going on from
// this row for as long as countryAt gives the same name. For "Germany" that is two rows,
// Europe/Berlin and Europe/Busingen.
int CountryISOInfo::indexOfCountry(const std::string& country)
{
    // Code and name repeat together on a country's rows, so "Germany" here and "DE" in indexOfCode
    // lead to the same row.
    return indexOf(1, country);
}

// Also the gate for setZone, which refuses a zone that isn't found here. Names that the system may
// know but the table doesn't hold, such as "UTC" or "Asia/Calcutta", give -1. So does a path: the
// link target that getCurrentZone returns must lose its directory part before it is looked up.
int CountryISOInfo::indexOfZone(const std::string& zone)
{
    return indexOf(2, zone);
}

// Changes the zone of the whole system and not just of this process, which normally needs
// administrator rights. true means that the name was in the table and the command was handed to
// runCommand, whose outcome is not part of the result. To learn which zone is in force afterwards,
// call getCurrentZone.
bool CountryISOInfo::setZone(const std::string& zone)
{
    // Only zones of the table reach the shell.
    if (indexOfZone(zone) < 0)
        return false;
    // For "Asia/Tokyo" the command is "timedatectl set-timezone Asia/Tokyo". The zone stands there
    // without quotes, which works because the names in the table consist of letters, '/', '_' and
    // '-'; a new row must keep to those characters. The temporary string lives until the end of
    // the full expression, so the pointer from c_str() stays valid during the call.
    ProcessUtils::runCommand(("timedatectl set-timezone " + zone).c_str());
    return true;
}

// Reaches the goal of setZone without timedatectl, by replacing the link from which the C library
// takes the local time. It is given a row instead of a name, so there is no search, and the result
// of a lookup can be passed in unchecked, as -1 is refused. As with setZone, true says that the
// checks passed and the command was issued.
bool CountryISOInfo::setZoneByLink(int row)
{
    // zoneAt does the range check: for a row outside the table it gives nullptr, which the test
    // below turns into false. The pointer must not reach std::string before that test, as building
    // a string from nullptr is undefined.
    const char* zone = zoneAt(row);
    // The one string serves both the check and the ln command, which keeps the two on the same
    // file when VeskEnvironment places it under a test root.
    std::string localtime = VeskEnvironment::path("/etc/localtime");
    // Only there because lstat needs a place to write; its fields are not read, just the return
    // value counts.
    struct stat info;
    // lstat looks at the link itself, where stat would follow it. A link whose zone file is
    // missing therefore still counts as present and can be replaced by this call. Something must
    // already be at that path, though: without "/etc/localtime" no link is created. For a bad row,
    // || skips the lstat altogether.
    if (!zone || ::lstat(localtime.c_str(), &info) != 0)
        return false;
    // The zone files are the system's own, also under a test root.
    std::string command = "ln -sf /usr/share/zoneinfo/" + std::string(zone) + " " + localtime;
    // For row 0, with the path left as it is, the command reads "ln -sf
    // /usr/share/zoneinfo/Asia/Kabul /etc/localtime". The -f is needed because the check above has
    // just made sure that the name is taken, and plain ln -s refuses an existing name.
    ProcessUtils::runCommand(command.c_str());
    return true;
}

// Hands over the text stored in the link unchanged. That is the path of a zone file, such as
// "/usr/share/zoneinfo/Asia/Kabul", or a relative path if the link was made that way; a caller
// that wants a name for indexOfZone removes everything up to and including "zoneinfo/". The TZ
// variable is not considered, though it can give this process a different local time.
int CountryISOInfo::getCurrentZone(std::string& zone)
{
    // Cleared first, so that the failure return below can't leave the caller's earlier text in
    // place, where it might be taken for the current zone.
    zone.clear();
    // One byte more than readlink may fill. The longest zone names of the table have 30
    // characters, which with the 20 of "/usr/share/zoneinfo/" makes 50, well under the limit of
    // 80.
    char target[81];
    // readlink returns the number of bytes and adds no terminating zero, so target is not a C
    // string and the length has to be kept. A longer link target is cut without an error, and
    // length is then 80.
    ssize_t length = ::readlink(VeskEnvironment::path("/etc/localtime").c_str(), target, 80);
    // Negative when the file is missing, can't be reached or is not a link; some systems keep a
    // copy of the zone file there instead. Local time can still work in that last case, but there
    // is no name to report.
    if (length < 0)
        return 0;
    // The length is passed because of the missing terminator. The cast comes after the negative
    // case has left, as -1 turned into size_t would be an enormous length.
    zone.assign(target, static_cast<size_t>(length));
    return 1;
}

// Lets the C library work out the offset for this moment, so daylight saving is included:
// Europe/Berlin gives 2 in summer and 1 in winter. The source is the time zone of the process, not
// the offset column of the table. The return value is 1 on each call and tells the caller nothing
// more.
int CountryISOInfo::utcOffsetHours(float& hours)
{
    // The offset of a zone depends on the date, so it has to be asked for a point in time, here
    // the present one. A caller that keeps the result must ask again after a clock change.
    std::time_t now = std::time(nullptr);
    std::tm local {};
    // The _r form writes into the caller's struct; plain localtime would use a static one that
    // other threads may overwrite. It also fills tm_gmtoff, the field needed below.
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC, and both operands are integers, so the fraction is
    // dropped toward zero before the value becomes a float. +05:30 is 19800 s and gives 5, not
    // 5.5; -02:30 is -9000 s and gives -2, not -3. Dividing by 3600.0f would let the fraction
    // through and change what callers receive.
    hours = static_cast<float>(local.tm_gmtoff / 3600);
    return 1;
}
