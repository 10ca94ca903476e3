/*
 * Gives the sensor names one shared spelling, so that code comparing a reported name need not
 * repeat the literal. Comparison with these strings is exact, including case and underscores.
 */
#ifndef VESK_RECORDS_SENSORNAMECONST_H
#define VESK_RECORDS_SENSORNAMECONST_H

#include <string>

// Names of the supported sensor chips, as sensors report them.
class SensorNameConst {
public:
    virtual ~SensorNameConst() = default;

    static inline const std::string bme280 { "BME280" };
    static inline const std::string bme680 { "BME680" };
    static inline const std::string htu21d { "HTU21D" };
    // The identifier covers a family name but the text is one model: sht3xd is "SHT30D" and sht4xd
    // is "SHT40D".
    static inline const std::string sht3xd { "SHT30D" };
    static inline const std::string sht4xd { "SHT40D" };
    static inline const std::string sgp40 { "SGP40" };
    static inline const std::string scd4x { "SCD4X" };
    static inline const std::string slf3x { "SLF3X" };
    static inline const std::string pcf8591 { "PCF8591" };
    static inline const std::string ads1115 { "ADS1115" };
    static inline const std::string mcp23017 { "MCP23017" };
    static inline const std::string mcp4725 { "MCP4725" };
    static inline const std::string ht1750 { "BH1750" };
    static inline const std::string ezopH { "EZOpH" };
    static inline const std::string ezoHum { "EZOHum" };
    static inline const std::string ezoConductivity { "EZOConductivity" };
    // Has an underscore, unlike the other EZO names.
    static inline const std::string ezoORP { "EZO_ORP" };
    static inline const std::string ezoDissolvedOxygen { "EZODissolvedOxygen" };
    static inline const std::string vl53l0x { "VL53L0X" };
    static inline const std::string gps { "GPS" };
    // The suffix tells two sensors of one chip type apart, 41h here and 42h in the next constant,
    // so a search for plain "INA219" equals neither.
    static inline const std::string ina219 { "INA219_41h" };
    static inline const std::string ina219_42h { "INA219_42h" };
    static inline const std::string pca9536 { "pca9536" };
    static inline const std::string theKoS001 { "TheKoS001" };
};

#endif
