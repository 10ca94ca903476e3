/*
 * Links each kind of reading to the id under which its label is looked up, so code handles ids and
 * leaves the wording to whoever resolves them. The constants are plain strings with no table or
 * order behind them: an id is chosen by naming its constant. The text of an id must stay equal to
 * the one the service knows, while the identifier can be renamed freely.
 */
#ifndef VESK_RECORDS_SENSORTEXTIDCONST_H
#define VESK_RECORDS_SENSORTEXTIDCONST_H

#include <string>

// Text ids that label sensor readings; the central service holds their texts.
class SensorTextIdConst {
public:
    virtual ~SensorTextIdConst() = default;

    // The setup numbers follow neither the order of the lines nor a formula, so a number cannot be
    // worked out from its neighbour: pressure is 0505 and iaq, on the next line, is 0504.
    static inline const std::string temperature { "Text_id_setup_0502" };
    static inline const std::string humidity { "Text_id_setup_0503" };
    static inline const std::string pressure { "Text_id_setup_0505" };
    static inline const std::string iaq { "Text_id_setup_0504" };
    static inline const std::string brightness { "Text_id_setup_0510" };
    static inline const std::string ph { "Text_id_setup_0511" };
    // Current, voltage, shunt voltage and power take the consecutive ids 0535 to 0538. The plain
    // voltage and the shunt voltage are separate readings with separate labels.
    static inline const std::string current { "Text_id_setup_0535" };
    static inline const std::string voltage { "Text_id_setup_0536" };
    static inline const std::string shunt_voltage { "Text_id_setup_0537" };
    static inline const std::string power { "Text_id_setup_0538" };
    // Analogue inputs and outputs count from 01, so a zero-based channel needs 1 added: channel 0
    // is "Text_id_adc_01" and channel 3 is "Text_id_adc_04".
    static inline const std::string adcIn01 { "Text_id_adc_01" };
    static inline const std::string adcIn02 { "Text_id_adc_02" };
    static inline const std::string adcIn03 { "Text_id_adc_03" };
    static inline const std::string adcIn04 { "Text_id_adc_04" };
    static inline const std::string dacOut01 { "Text_id_dac_01" };
    static inline const std::string dacOut02 { "Text_id_dac_02" };
    static inline const std::string dacOut03 { "Text_id_dac_03" };
    static inline const std::string dacOut04 { "Text_id_dac_04" };
    // Pins count from 00, unlike the adc and dac ids, so the pin number is used as it is. The port
    // letter is lower case in the id: GPA5 is "Text_id_gpa_05".
    static inline const std::string GPA0 { "Text_id_gpa_00" };
    static inline const std::string GPA1 { "Text_id_gpa_01" };
    static inline const std::string GPA2 { "Text_id_gpa_02" };
    static inline const std::string GPA3 { "Text_id_gpa_03" };
    static inline const std::string GPA4 { "Text_id_gpa_04" };
    static inline const std::string GPA5 { "Text_id_gpa_05" };
    static inline const std::string GPA6 { "Text_id_gpa_06" };
    static inline const std::string GPA7 { "Text_id_gpa_07" };
    static inline const std::string GPB0 { "Text_id_gpb_00" };
    static inline const std::string GPB1 { "Text_id_gpb_01" };
    static inline const std::string GPB2 { "Text_id_gpb_02" };
    static inline const std::string GPB3 { "Text_id_gpb_03" };
    static inline const std::string GPB4 { "Text_id_gpb_04" };
    static inline const std::string GPB5 { "Text_id_gpb_05" };
    static inline const std::string GPB6 { "Text_id_gpb_06" };
    static inline const std::string GPB7 { "Text_id_gpb_07" };
    static inline const std::string GPC0 { "Text_id_gpc_00" };
    static inline const std::string GPC1 { "Text_id_gpc_01" };
    static inline const std::string GPC2 { "Text_id_gpc_02" };
    static inline const std::string GPC3 { "Text_id_gpc_03" };
    static inline const std::string GPC4 { "Text_id_gpc_04" };
    static inline const std::string GPC5 { "Text_id_gpc_05" };
    static inline const std::string GPC6 { "Text_id_gpc_06" };
    static inline const std::string GPC7 { "Text_id_gpc_07" };
    static inline const std::string GPD0 { "Text_id_gpd_00" };
    static inline const std::string GPD1 { "Text_id_gpd_01" };
    static inline const std::string GPD2 { "Text_id_gpd_02" };
    static inline const std::string GPD3 { "Text_id_gpd_03" };
    static inline const std::string GPD4 { "Text_id_gpd_04" };
    static inline const std::string GPD5 { "Text_id_gpd_05" };
    static inline const std::string GPD6 { "Text_id_gpd_06" };
    static inline const std::string GPD7 { "Text_id_gpd_07" };
    // From here the ids return to the setup series, again out of numeric order.
    static inline const std::string sanlinity { "Text_id_setup_0512" };
    static inline const std::string windspeed { "Text_id_setup_0513" };
    static inline const std::string dissolvedOxygen { "Text_id_setup_0524" };
    // vocs, vocIndex and vscs are three different labels, 0520, 0523 and 0522; their names are
    // easily confused when a sensor is added.
    static inline const std::string vocs { "Text_id_setup_0520" };
    static inline const std::string vocIndex { "Text_id_setup_0523" };
    static inline const std::string vscs { "Text_id_setup_0522" };
    static inline const std::string co2 { "Text_id_setup_0517" };
    static inline const std::string distance { "Text_id_setup_0521" };
    static inline const std::string h2s { "Text_id_setup_0528" };
    static inline const std::string s02 { "Text_id_setup_0529" };
    static inline const std::string hydrogen {};
    static inline const std::string carbonMonoxide { "Text_id_setup_0525" };
    static inline const std::string nitrogenOxide { "Text_id_setup_0526" };
    static inline const std::string ammonia { "Text_id_setup_0527" };
};

#endif
